#!/usr/bin/env python3
"""Zip fixtures for the zip2kiv tests: make_zip.py KIND OUT.zip"""
import os
import subprocess
import sys
import tempfile
import zipfile

DATA = b"".join(b"line %d of the fixture\n" % (i * 7919 % 1000) for i in range(20000))


def entry(name, date_time=(2024, 5, 17, 12, 30, 44), system=3, attr=0o100644 << 16, method=zipfile.ZIP_STORED):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = system
    info.external_attr = attr
    info.compress_type = method
    return info


def methods(out):
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry("dir/", attr=(0o40755 << 16) | 0x10), b"")
        z.writestr(entry("dir/stored.txt"), DATA)
        z.writestr(entry("dir/deflated.txt", method=zipfile.ZIP_DEFLATED), DATA)
        z.writestr(entry("bzip2.txt", method=zipfile.ZIP_BZIP2, attr=0o100600 << 16), DATA[:70000])
        z.writestr(entry("lzma.txt", method=zipfile.ZIP_LZMA, attr=0o100755 << 16), DATA[:90000])
        z.writestr(entry("deep/er/big.bin"), DATA * 12 + os.urandom(1 << 20))
        z.writestr(entry("dos-readonly.txt", system=0, attr=0x01), b"ro")
        z.writestr(entry("dos-dir\\", system=0, attr=0x11), b"")
        z.writestr(entry("bad-date", date_time=(2024, 2, 30, 0, 0, 0)), b"y")
        z.writestr(entry("a/../x"), b"dotdot")
        z.writestr(entry("./dot/./name"), b"dot")


def tree(out):
    # The zip command over a real tree: a symbolic link stored as its target, extended timestamps.
    with tempfile.TemporaryDirectory() as d:
        os.makedirs(os.path.join(d, "t/sub"))
        with open(os.path.join(d, "t/sub/file.txt"), "wb") as f:
            f.write(DATA[:5000])
        with open(os.path.join(d, "t/empty"), "wb"):
            pass
        os.chmod(os.path.join(d, "t/empty"), 0o600)
        os.symlink("sub/file.txt", os.path.join(d, "t/link"))
        for p, t in (("t/sub/file.txt", 1600000001), ("t/empty", 1600000002), ("t/sub", 1600000003), ("t", 1600000004)):
            os.utime(os.path.join(d, p), (t, t))
        os.utime(os.path.join(d, "t/link"), (1600000005, 1600000005), follow_symlinks=False)
        subprocess.run(["zip", "-qry", os.path.abspath(out), "t"], cwd=d, check=True)


def large(out):
    # A deflated entry past the size that decoded entries keep in memory.
    block = DATA + os.urandom(1 << 16)
    data = block * (70 * 2**20 // len(block) + 1)
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry("large.bin", method=zipfile.ZIP_DEFLATED), data)
        z.writestr(entry("small.bin", method=zipfile.ZIP_DEFLATED), DATA)


def encrypted(out, method):
    # Entries flagged as encrypted, in both headers; there is no password to give.
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry("fine"), b"1")
        z.writestr(entry("secret", method=method), b"2" * 100)
    data = bytearray(open(out, "rb").read())
    for signature, flags_at in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        at = data.rfind(signature)
        data[at + flags_at] |= 1
    open(out, "wb").write(data)


def named(out, name):
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry("fine"), b"1")
        z.writestr(entry(name), b"2")


def main():
    kind, out = sys.argv[1], sys.argv[2]
    if kind == "methods":
        methods(out)
    elif kind == "tree":
        tree(out)
    elif kind == "large":
        large(out)
    elif kind == "encrypted-stored":
        encrypted(out, zipfile.ZIP_STORED)
    elif kind == "encrypted-deflated":
        encrypted(out, zipfile.ZIP_DEFLATED)
    elif kind == "empty":
        zipfile.ZipFile(out, "w").close()
    elif kind == "named":
        named(out, sys.argv[3])
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
