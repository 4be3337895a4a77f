#!/usr/bin/env python3
"""Writes a release archive whose bytes follow from its contents alone.

usage: make_archive.py --time EPOCH OUT.zip|OUT.tar.gz NAME=FILE...

Each NAME=FILE puts FILE into the archive as NAME. The entries go in by
name; each carries the time EPOCH (the commit's), no owner, and mode 0755
when FILE is executable and 0644 otherwise; a .tar.gz has no time or name
in its gzip header. So the same files give the same archive on any machine,
for any user, in any folder.
"""
import argparse
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def entries(pairs):
    out = []
    for pair in pairs:
        name, sep, path = pair.partition("=")
        if not sep or not name or not path:
            sys.exit(f"make_archive.py: not NAME=FILE: {pair}")
        with open(path, "rb") as f:
            data = f.read()
        executable = os.stat(path).st_mode & 0o100 != 0
        out.append((name, data, 0o755 if executable else 0o644))
    out.sort(key=lambda e: e[0].encode())
    names = [e[0] for e in out]
    if len(set(names)) != len(names):
        sys.exit("make_archive.py: a name is given twice")
    return out


def folders_of(names):
    """Every folder the names lie in, each once ("a/", "a/b/")."""
    found = set()
    for name in names:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            found.add("/".join(parts[:i]) + "/")
    return sorted(found, key=str.encode)


def write_zip(out, items, epoch):
    # DOS times have no zone and start in 1980: the commit's time in UTC.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out, "w") as z:
        for name in folders_of([n for n, _, _ in items]):
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3
            info.external_attr = (0o40755 << 16) | 0x10
            z.writestr(info, b"")
        for name, data, mode in items:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # the mode below is a Unix one
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=9)


def tar_info(name, size, mode, kind, epoch):
    info = tarfile.TarInfo(name)
    info.size, info.mode, info.type, info.mtime = size, mode, kind, epoch
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    return info


def write_tar_gz(out, items, epoch):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for name in folders_of([n for n, _, _ in items]):
            t.addfile(tar_info(name.rstrip("/"), 0, 0o755, tarfile.DIRTYPE, epoch))
        for name, data, mode in items:
            t.addfile(tar_info(name, len(data), mode, tarfile.REGTYPE, epoch), io.BytesIO(data))
    with open(out, "wb") as f, gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0,
                                             compresslevel=9) as g:
        g.write(raw.getvalue())


def main():
    parser = argparse.ArgumentParser(description="Writes a reproducible release archive.")
    parser.add_argument("--time", type=int, required=True, help="seconds since 1970 for every entry")
    parser.add_argument("out")
    parser.add_argument("entries", nargs="+", metavar="NAME=FILE")
    args = parser.parse_args()
    items = entries(args.entries)
    temp = args.out + ".part"
    if args.out.endswith(".zip"):
        write_zip(temp, items, args.time)
    elif args.out.endswith(".tar.gz"):
        write_tar_gz(temp, items, args.time)
    else:
        sys.exit("make_archive.py: the archive's name ends neither in .zip nor in .tar.gz")
    os.replace(temp, args.out)


if __name__ == "__main__":
    main()
