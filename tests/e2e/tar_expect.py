#!/usr/bin/env python3
"""Test helper for the round trip: makes tar fixtures, and lists what the archive of a tar must
hold, one line per entry, in the form the C++ side prints for the archive it reads back.

  tar_expect.py make OUT FORMAT      write the fixture tar (FORMAT: gnu, pax, ustar)
  tar_expect.py list TAR             print the expected entries of the archive made from TAR
"""
import io
import os
import random
import sys
import tarfile

import zlib


def digest(data):
    return zlib.crc32(data)


def add(t, name, kind=tarfile.REGTYPE, data=b"", mode=0o644, uid=1001, gid=1002, mtime=1_600_000_000, link=""):
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.uid, info.gid, info.mtime, info.linkname = kind, mode, uid, gid, mtime, link
    info.size = len(data) if kind in (tarfile.REGTYPE, tarfile.AREGTYPE) else 0
    t.addfile(info, io.BytesIO(data) if info.size else None)


def make(out, fmt):
    rng = random.Random(7)
    formats = {"gnu": tarfile.GNU_FORMAT, "pax": tarfile.PAX_FORMAT, "ustar": tarfile.USTAR_FORMAT}
    with tarfile.open(out, "w", format=formats[fmt], encoding="utf-8") as t:
        add(t, "top", tarfile.DIRTYPE, mode=0o750, mtime=1_500_000_000)
        add(t, "top/empty.txt")
        add(t, "top/hello.txt", data=b"hello\n", mode=0o600)
        add(t, "top/random.bin", data=bytes(rng.getrandbits(8) for _ in range(300_000)))
        add(t, "top/big.txt", data=b"kiv round trip line\n" * 300_000, mode=0o755)
        add(t, "top/same1", data=b"identical content")
        add(t, "top/same2", data=b"identical content", uid=0, gid=0)
        add(t, "top/hard", tarfile.LNKTYPE, link="top/hello.txt")
        add(t, "top/rel-link", tarfile.SYMTYPE, link="hello.txt", mode=0o777)
        add(t, "top/abs-link", tarfile.SYMTYPE, link="/etc/hostname", mode=0o777)
        add(t, "top/fifo", tarfile.FIFOTYPE)
        add(t, "top/char", tarfile.CHRTYPE)
        add(t, "top/emptydir", tarfile.DIRTYPE, mode=0o700)
        add(t, "top/\u00e9t\u00e9/caf\u00e9", data=b"accents")
        add(t, "top/\u65e5\u672c/\U0001F600", data=b"wide")
        add(t, "./top/dot-prefixed", data=b"dot")
        add(t, "top", tarfile.DIRTYPE, mode=0o700, uid=5)  # a directory listed again takes these values
        add(t, "implicit/a/b/file", data=b"parents made on the way")
        deep = "deep/" + "/".join("d%02d" % i for i in range(60))
        add(t, deep + "/leaf", data=b"deep")
        if fmt != "ustar":  # ustar names are limited to 255 bytes
            add(t, "long/" + "n" * 150 + "/" + "m" * 120, data=b"long name")
        for i in range(2500):
            add(t, "wide/f%05d" % (rng.randrange(10**5) * 100 + i % 100), data=b"w" * (i % 5))


def norm(path):
    parts = [p for p in path.split("/") if p not in ("", ".")]
    return parts


def expected(tar_path):
    entries = {}  # path tuple -> dict
    contents = {}

    def ensure_parents(parts):
        for i in range(1, len(parts)):
            key = tuple(parts[:i])
            if key not in entries:
                entries[key] = dict(kind="dir", rights=0o755, owner=1000, group=1000, mtime=0)
            elif entries[key]["kind"] != "dir":
                raise SystemExit("below a file: " + "/".join(parts))

    def has_children(key):
        return any(len(k) > len(key) and k[: len(key)] == key for k in entries)

    # As extraction does: a later member for a path replaces the earlier one; a directory listed
    # again keeps its children; a file or link cannot replace a directory that holds something.
    with tarfile.open(tar_path, "r:*", encoding="utf-8", errors="surrogateescape") as t:
        for m in t:
            parts = norm(m.name)
            if not parts or parts[-1] == "..":
                continue
            key = tuple(parts)
            ensure_parents(parts)
            common = dict(rights=m.mode, owner=m.uid, group=m.gid, mtime=int(m.mtime))
            if m.isdir():
                entries[key] = dict(kind="dir", **common)
                continue
            if key in entries and entries[key]["kind"] == "dir" and has_children(key):
                raise SystemExit("over a directory: " + "/".join(parts))
            if m.issym():
                entries[key] = dict(kind="link", target=m.linkname, **common)
            elif m.islnk():
                data = contents.get(tuple(norm(m.linkname)), b"")
                entries[key] = dict(kind="file", data=data, **common)
            else:
                data = t.extractfile(m).read() if m.isreg() else b""
                contents[key] = data
                entries[key] = dict(kind="file", data=data, **common)
    out = []
    for key, e in entries.items():
        path = "/".join(key).encode("utf-8", "surrogateescape")
        head = b"%s\t%s\t%o\t%d\t%d\t%d" % (path, e["kind"].encode(), e["rights"], e["owner"], e["group"], e["mtime"])
        if e["kind"] == "file":
            head += b"\t%d\t%08x" % (len(e["data"]), digest(e["data"]))
        elif e["kind"] == "link":
            head += b"\t" + e["target"].encode("utf-8", "surrogateescape")
        out.append(head)
    sys.stdout.buffer.write(b"\n".join(sorted(out)) + b"\n")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        expected(sys.argv[2])
