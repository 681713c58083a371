#!/usr/bin/env python3
"""Reads random whole files from a list, from N threads at once, until the time is up.

usage: random_readers.py LIST THREADS SECONDS
Prints the files and bytes read and the read errors; exits 1 on any error.
"""
import os
import random
import sys
import threading
import time

CHUNK = 1 << 20


def main() -> int:
    list_path, threads, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    with open(list_path, "rb") as f:
        paths = [line.rstrip(b"\n") for line in f if line.strip()]
    deadline = time.monotonic() + seconds
    totals = {"files": 0, "bytes": 0, "errors": 0}
    lock = threading.Lock()

    def reader(seed: int) -> None:
        rng = random.Random(seed)
        files = size = errors = 0
        while time.monotonic() < deadline:
            path = rng.choice(paths)
            try:
                fd = os.open(path, os.O_RDONLY)
                try:
                    while True:
                        chunk = os.read(fd, CHUNK)
                        if not chunk:
                            break
                        size += len(chunk)
                finally:
                    os.close(fd)
                files += 1
            except OSError as e:
                errors += 1
                if errors <= 3:
                    print(f"read error: {path!r}: {e}", file=sys.stderr)
        with lock:
            totals["files"] += files
            totals["bytes"] += size
            totals["errors"] += errors

    workers = [threading.Thread(target=reader, args=(i,)) for i in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    print(f"read {totals['files']} files, {totals['bytes'] / (1 << 20):.0f} MiB, {totals['errors']} errors")
    return 1 if totals["errors"] else 0


if __name__ == "__main__":
    sys.exit(main())
