#!/usr/bin/env python3
"""Zip fixtures for the zip2kiv tests: make_zip.py KIND OUT.zip"""
import os
import subprocess
import sys
import tempfile
import zipfile
import zlib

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


def skipped(out):
    # Entries that the name rules skip, each large enough to fill the decode-ahead budget, then one
    # that is kept.
    with zipfile.ZipFile(out, "w") as z:
        for name in ("a/..", "b/..", "c/.."):
            z.writestr(entry(name, method=zipfile.ZIP_DEFLATED), bytes(63 * 2**20))
        z.writestr(entry("z.txt", method=zipfile.ZIP_DEFLATED), b"z")


def many(out, count):
    # Exactly 65,535 entries fit the end record's count with no zip64 record.
    with zipfile.ZipFile(out, "w") as z:
        for i in range(count):
            z.writestr(entry("f%05d" % i), b"%d" % i)


def stored_large(out, count):
    # Distinct incompressible entries of 4 MiB: each is streamed from the zip when its cluster is written.
    block = bytearray(os.urandom(4 * 2**20))
    with zipfile.ZipFile(out, "w") as z:
        for i in range(count):
            block[:8] = i.to_bytes(8, "little")
            z.writestr(entry("s%03d.bin" % i), bytes(block))


def names(out):
    # Info-ZIP zip on a file named in UTF-8: the name is stored as it is, without the UTF-8 flag.
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "caf\u00e9-\u00e9.txt"), "wb") as f:
            f.write(b"accent")
        env = dict(os.environ, LC_ALL="C")
        subprocess.run(["zip", "-q", os.path.abspath(out), "caf\u00e9-\u00e9.txt"], cwd=d, check=True, env=env)


def jar(out):
    # Directory entries without attributes, as jar writes them, and a name whose Unicode Path extra
    # field gives its real text (the header holds a plain ASCII stand-in).
    stand_in = b"caf_.txt"
    utf8 = "caf\u00e9.txt".encode()
    field = b"\x01" + zlib.crc32(stand_in).to_bytes(4, "little") + utf8
    unicode_path = entry(stand_in.decode())
    unicode_path.extra = (0x7075).to_bytes(2, "little") + len(field).to_bytes(2, "little") + field
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry("META-INF/", system=0, attr=0), b"")
        z.writestr(entry("META-INF/MANIFEST.MF", system=0, attr=0), b"Manifest-Version: 1.0\n")
        z.writestr(unicode_path, b"unicode path")

    def no_attributes(data, local, central):
        data[central + 38:central + 42] = bytes(4)
    # zipfile gives attributes to every entry written without them.
    for name in ("META-INF/", "META-INF/MANIFEST.MF"):
        patch(out, name, no_attributes)


def patch(out, name, change):
    # Applies change(data, local header offset, central header offset) to the entry's headers.
    with zipfile.ZipFile(out) as z:
        info = z.getinfo(name)
    data = bytearray(open(out, "rb").read())
    central = next(i for i in range(len(data)) if data[i:i + 4] == b"PK\x01\x02" and
                   data[i + 46:i + 46 + len(name)] == name.encode())
    change(data, info.header_offset, central)
    open(out, "wb").write(data)


def bad_crc(out, method, size):
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry("fine"), b"1")
        z.writestr(entry("x.txt", method=method), (DATA * (size // len(DATA) + 1))[:size])

    def flip(data, local, central):
        data[local + 14] ^= 1
        data[central + 16] ^= 1
    patch(out, "x.txt", flip)


def damaged_deflate(out):
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry("x.txt", method=zipfile.ZIP_DEFLATED), DATA)

    def reserved_block_type(data, local, central):
        name_size = int.from_bytes(data[local + 26:local + 28], "little")
        extra_size = int.from_bytes(data[local + 28:local + 30], "little")
        data[local + 30 + name_size + extra_size] = 0x07
    patch(out, "x.txt", reserved_block_type)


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
    elif kind == "skipped":
        skipped(out)
    elif kind == "many":
        many(out, int(sys.argv[3]))
    elif kind == "stored-large":
        stored_large(out, int(sys.argv[3]))
    elif kind == "names":
        names(out)
    elif kind == "jar":
        jar(out)
    elif kind == "bad-crc-stored":
        bad_crc(out, zipfile.ZIP_STORED, int(sys.argv[3]))
    elif kind == "bad-crc-deflated":
        bad_crc(out, zipfile.ZIP_DEFLATED, int(sys.argv[3]))
    elif kind == "damaged-deflate":
        damaged_deflate(out)
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
