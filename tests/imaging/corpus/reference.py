#!/usr/bin/python3
"""What a corpus picture must look like, by another program's reading of it.

    reference.py KIND FILE [ARG]

writes the expected picture to stdout as a PAM (P7, RGB_ALPHA, 8 bits); a pixel
with alpha 0 has no expected colour. KIND:

  pillow       the RGB picture Pillow shows (ARG: take it from this file instead)
  suite        the BMP suite's own rendering ARG (a PNG); its transparent pixels
               have no expected colour
  high-byte    Pillow's 16-bit grey samples, the high byte of each
  signed       signed grey samples shifted by half their range (-32768 -> 0);
               8-bit ones, which Pillow does not open, as ImageMagick reads them
               (their bytes as stored)
  grey-ramp-4  Pillow's 4-bit grey (17 n) on the reader's ramp of 16 n
  black-beyond-palette
               Pillow's palette picture, with black where an index lies beyond
               the file's palette (the reader's rule)
  lab          Pillow's CIE L*a*b* samples through the reader's Lab formula
  cmyk         Pillow's CMYK samples through the reader's CMYK formula

Needs python3-pil and imagemagick (Debian 12).
"""

import subprocess
import sys

from PIL import Image


def write_pam(width, height, rgba):
    header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height)
    sys.stdout.buffer.write(header + bytes(rgba))


def opaque(pixels):
    """(r, g, b) tuples to RGBA bytes, every pixel with an expected colour."""
    out = bytearray()
    for r, g, b in pixels:
        out += bytes((r, g, b, 255))
    return out


def grey(values):
    return opaque((v, v, v) for v in values)


def magick(path, *options):
    return subprocess.run(["convert", path + "[0]", *options], check=True, capture_output=True).stdout


def from_pillow(path, arg=None):
    im = Image.open(arg or path)
    return im.size, opaque(zip(*[iter(im.convert("RGB").tobytes())] * 3))


def from_suite(path, png):
    im = Image.open(png).convert("RGBA")
    out = bytearray(im.tobytes())
    for i in range(3, len(out), 4):
        out[i] = 255 if out[i] == 255 else 0
    return im.size, out


def high_byte(path, arg=None):
    im = Image.open(path)
    if im.mode not in ("I;16", "I;16B", "I;16L"):
        raise SystemExit("%s: not 16-bit grey but %s" % (path, im.mode))
    return im.size, grey(v >> 8 for v in im.getdata())


def signed(path, arg=None):
    try:
        im = Image.open(path)
    except Exception:
        im = None
    if im is not None:
        # Pillow reads signed 16-bit grey as 32-bit integers.
        if im.mode != "I":
            raise SystemExit("%s: not signed 16-bit grey but %s" % (path, im.mode))
        return im.size, grey((v + 32768) >> 8 for v in im.getdata())
    width, height = (int(v) for v in subprocess.run(
        ["identify", "-format", "%w %h", path + "[0]"], check=True, capture_output=True).stdout.split())
    stored = magick(path, "-depth", "8", "gray:-")
    return (width, height), grey(b ^ 0x80 for b in stored)


def grey_ramp_4(path, arg=None):
    im = Image.open(path)
    if im.mode != "L":
        raise SystemExit("%s: not grey but %s" % (path, im.mode))
    return im.size, grey(v // 17 * 16 for v in im.getdata())


def black_beyond_palette(path, arg=None):
    im = Image.open(path)
    if im.mode != "P":
        raise SystemExit("%s: not a palette picture but %s" % (path, im.mode))
    # The palette the file holds, not Pillow's padding of it.
    colours = len(im.getpalette()) // 3
    rgb = im.convert("RGB").getdata()
    return im.size, opaque((0, 0, 0) if i >= colours else c for i, c in zip(im.getdata(), rgb))


def lab_byte(v):
    # Clamped, then rounded with halves to even, as the reader does.
    return int(round(min(max(v * 255.0, 0.0), 255.0)))


def lab_to_rgb(l, a, b):
    # Pillow hands out a* and b* offset by 128.
    a -= 128
    b -= 128
    L = l / 2.56
    if L < 7.9996:
        Y = L / 903.3
        X = Y + a / 3893.5
        Z = Y - b / 1557.4
    else:
        fy = (L + 16.0) / 116.0
        fx = fy + a / 500.0
        fz = fy - b / 200.0
        X = fx * fx * fx
        Y = fy * fy * fy
        Z = fz * fz * fz
    return (lab_byte(2.998 * X - 1.458 * Y - 0.541 * Z),
            lab_byte(-0.952 * X + 1.893 * Y + 0.059 * Z),
            lab_byte(0.099 * X - 0.198 * Y + 1.099 * Z))


def lab(path, arg=None):
    im = Image.open(path)
    if im.mode != "LAB":
        raise SystemExit("%s: not L*a*b* but %s" % (path, im.mode))
    return im.size, opaque(lab_to_rgb(*p) for p in im.getdata())


def ink(c, k):
    return 0 if c + k >= 255 else 255 - (c + k)


def cmyk(path, arg=None):
    im = Image.open(path)
    if im.mode != "CMYK":
        raise SystemExit("%s: not CMYK but %s" % (path, im.mode))
    return im.size, opaque((ink(c, k), ink(m, k), ink(y, k)) for c, m, y, k in im.getdata())


KINDS = {
    "pillow": from_pillow,
    "suite": from_suite,
    "high-byte": high_byte,
    "signed": signed,
    "grey-ramp-4": grey_ramp_4,
    "black-beyond-palette": black_beyond_palette,
    "lab": lab,
    "cmyk": cmyk,
}


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in KINDS:
        raise SystemExit(__doc__)
    (width, height), rgba = KINDS[sys.argv[1]](sys.argv[2], *sys.argv[3:])
    write_pam(width, height, rgba)


if __name__ == "__main__":
    main()
