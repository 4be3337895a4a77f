#!/usr/bin/env python3
"""The PNG files pelltrim-cli writes, checked by tools that are not ours.

Every sample capture, a few photograph-like 16-bit captures, 16-bit
screens over flat, gradient and checkered backgrounds and palette
pictures of 16, 64 and 256 colours, all in the device's layout, are
converted to BMP and to PNG with each option set (plain, framed outside, framed inside, cut to the screen rows, dated). Then:
  - Pillow reads each PNG to exactly the pixels of the BMP of the same
    capture and options (Pillow reads the BMP too);
  - a picture of at most 256 colours is a palette PNG at the smallest bit
    depth that holds them, any other RGB;
  - with --keep-date each PNG's "Creation Time" text is the capture's
    date (the moment the PNG's modification time was given), and without
    it there is no text;
  - pngcheck accepts every PNG;
  - no PNG is larger than GraphicsMagick's PNG of the same BMP
    (`gm convert x.BMP x.png`).
Prints one line per file of the plain run: our size, gm's size.

usage: png_files_test.py PELLTRIM_CLI MAKE_SAMPLES MAKE_PHOTO_CAPTURES
Exit status 77 (skipped) when Pillow, pngcheck or gm is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image
except ImportError:
    print("Pillow (python3-pil) is not installed: skipped")
    sys.exit(77)

for tool in ("pngcheck", "gm"):
    if shutil.which(tool) is None:
        print(f"{tool} is not installed: skipped")
        sys.exit(77)

cli, make_samples, make_photos = sys.argv[1:4]
OPTION_SETS = {
    "plain": [],
    "outside": ["--frame", "outside", "--frame-color", "12ab34"],
    "inside": ["--frame", "inside"],
    "screen": ["--screen-only"],
    "dated": ["--keep-date"],
}
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def expected_mode(colors):
    if colors > 256:
        return ("RGB", 8)
    for bits in (1, 2, 4, 8):
        if colors <= 1 << bits:
            return ("P", bits)


def png_depth(path):
    with open(path, "rb") as f:
        head = f.read(26)
    return head[24], head[25]  # IHDR bit depth, colour type


with tempfile.TemporaryDirectory(prefix="pelltrim-png-") as root:
    captures = os.path.join(root, "captures")
    os.makedirs(captures)
    subprocess.run([make_samples, captures], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([make_photos, captures, "3"], check=True)
    names = sorted(n for n in os.listdir(captures) if n.upper().endswith((".PDB", ".BSV")))
    checked = 0
    for tag, options in OPTION_SETS.items():
        bmp_dir = os.path.join(root, tag + "-bmp")
        png_dir = os.path.join(root, tag + "-png")
        os.makedirs(bmp_dir)
        os.makedirs(png_dir)
        for fmt, out in (("bmp", bmp_dir), ("png", png_dir)):
            # The folder's captures, and the one whose name a folder does not
            # collect; the damaged sample fails in both runs alike.
            run([cli, "--format", fmt, "--output", out] + options + [captures] +
                [os.path.join(captures, n) for n in names if not n.upper().startswith("ZTK")])
        bmps = sorted(os.listdir(bmp_dir))
        pngs = sorted(os.listdir(png_dir))
        if [b[:-4] for b in bmps] != [p[:-4] for p in pngs] or not all(p.endswith(".PNG") for p in pngs):
            fail(f"{tag}: the BMP and PNG runs made different names: {bmps} {pngs}")
            continue
        for b, p in zip(bmps, pngs):
            bmp_path, png_path = os.path.join(bmp_dir, b), os.path.join(png_dir, p)
            if os.path.getsize(bmp_path) == 0:
                continue
            with Image.open(bmp_path) as bi:
                want = bi.convert("RGB")
            with Image.open(png_path) as pi:
                pi.load()
                mode = pi.mode
                pi_text = dict(pi.text)
                got = pi.convert("RGB")
            if got.size != want.size or got.tobytes() != want.tobytes():
                fail(f"{tag} {p}: pixels differ from the BMP's")
            colors = want.getcolors(maxcolors=want.width * want.height)
            want_mode, want_bits = expected_mode(len(colors))
            bits, color_type = png_depth(png_path)
            if mode != want_mode or bits != want_bits or color_type != (3 if want_mode == "P" else 2):
                fail(f"{tag} {p}: {len(colors)} colours written as {mode} at {bits} bits")
            # With --keep-date the PNG carries the capture's date, the moment
            # its modification time was given, as RFC 1123 in UTC; else no text.
            want_text = None
            if "--keep-date" in options:
                want_text = time.strftime("%a, %d %b %Y %H:%M:%S +0000",
                                          time.gmtime(int(os.path.getmtime(png_path))))
            if pi_text.get("Creation Time") != want_text:
                fail(f"{tag} {p}: Creation Time {pi_text.get('Creation Time')!r}, not {want_text!r}")
            check = run(["pngcheck", png_path])
            if check.returncode != 0:
                fail(f"{tag} {p}: pngcheck: {check.stdout.strip()} {check.stderr.strip()}")
            gm_png = os.path.join(root, "gm.png")
            subprocess.run(["gm", "convert", bmp_path, gm_png], check=True)
            ours, theirs = os.path.getsize(png_path), os.path.getsize(gm_png)
            if tag == "plain":
                print(f"{p}: {ours} bytes, gm {theirs} bytes ({ours / theirs:.2f})")
            if ours > theirs:
                fail(f"{tag} {p}: {ours} bytes, larger than gm's {theirs}")
            checked += 1
    if checked < len(OPTION_SETS) * (len(names) - 2):
        fail(f"only {checked} files were checked")
    print(f"{checked} PNG files checked")

sys.exit(1 if failures else 0)
