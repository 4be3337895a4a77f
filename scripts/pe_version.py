#!/usr/bin/env python3
"""Prints the version resource of a Windows executable, read from its bytes.

usage: pe_version.py FILE.exe

One line per value: FileVersion and ProductVersion of the fixed part as
a.b.c.d, then each string of the first string table as Key=Value. Exit
status 1 when the file is no PE image or carries no version resource.
"""
import struct
import sys

RT_VERSION = 16


class NotFound(Exception):
    pass


def image_sections(data):
    if data[:2] != b"MZ":
        raise NotFound("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotFound("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    spans = []
    for i in range(sections):
        size, rva, raw_size, raw = struct.unpack_from("<8xIIII", data, table + 40 * i)
        spans.append((rva, max(size, raw_size), raw))
    return resource_rva, spans


def file_offset(spans, rva):
    for start, size, raw in spans:
        if start <= rva < start + size:
            return raw + rva - start
    raise NotFound(f"RVA {rva:#x} lies in no section")


def version_block(data):
    """The bytes of the first RT_VERSION resource."""
    resource_rva, spans = image_sections(data)
    if resource_rva == 0:
        raise NotFound("no resources")
    root = file_offset(spans, resource_rva)

    def entries(at):
        named, numbered = struct.unpack_from("<12xHH", data, at)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, at + 16 + 8 * i)
            yield ident, target

    def first_leaf(target):
        while target & 0x80000000:
            target = next(entries(root + (target & 0x7FFFFFFF)))[1]
        rva, size = struct.unpack_from("<II", data, root + target)
        at = file_offset(spans, rva)
        return data[at:at + size]

    for ident, target in entries(root):
        if ident == RT_VERSION:
            return first_leaf(target)
    raise NotFound("no version resource")


def align4(n):
    return (n + 3) & ~3


def parse_block(block, at=0):
    """(key, value, children) of the VS_VERSIONINFO-shaped block at `at`."""
    length, value_length, kind = struct.unpack_from("<HHH", block, at)
    end = at + length
    key_start = at + 6
    key_end = key_start
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[key_start:key_end].decode("utf-16-le")
    pos = align4(key_end + 2)
    if kind == 1:  # text: the length counts UTF-16 units, the terminator among them
        value = block[pos:pos + 2 * value_length].decode("utf-16-le").rstrip("\0")
        pos += 2 * value_length
    else:
        value = block[pos:pos + value_length]
        pos += value_length
    children = []
    pos = align4(pos)
    while pos < end:
        child = parse_block(block, pos)
        children.append(child[:3])
        pos = align4(pos + child[3])
    return key, value, children, length


def dotted(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def describe(path):
    with open(path, "rb") as f:
        data = f.read()
    key, fixed, children, _ = parse_block(version_block(data))
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        raise NotFound("the version resource has no fixed part")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != 0xFEEF04BD:
        raise NotFound("the fixed part's signature is wrong")
    lines = [f"FileVersion(fixed)={dotted(file_ms, file_ls)}",
             f"ProductVersion(fixed)={dotted(product_ms, product_ls)}"]
    for child_key, _, tables in children:
        if child_key == "StringFileInfo" and tables:
            for name, value, _ in tables[0][2]:
                lines.append(f"{name}={value}")
    return lines


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_version.py FILE.exe")
    try:
        lines = describe(sys.argv[1])
    except (NotFound, struct.error, KeyError, UnicodeDecodeError) as e:
        print(f"pe_version.py: {sys.argv[1]}: {e}", file=sys.stderr)
        sys.exit(1)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
