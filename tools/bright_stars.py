#!/usr/bin/env python3
"""Writes assets/stars/bright_stars.txt, the stars the sky draws, from the Yale Bright Star
Catalogue (5th revised edition, Hoffleit and Warren 1991; public-domain data of NASA's
Astronomical Data Center), as Debian's xplanet package ships it at
/usr/share/xplanet/stars/BSC (declination, right ascension in hours, visual magnitude, name,
HR number, HD number; J2000; sorted by magnitude), with each star's B-V colour index from the
Hipparcos data that Debian's kstars-data package ships (/usr/share/kstars/namedstars.dat and
unnamedstars.dat, KStars' binary star files), matched by HD number.

Usage: tools/bright_stars.py [BSC] [OUT] [COUNT] [KSTARS_DIR]
"""
import os
import shlex
import struct
import sys

src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/xplanet/stars/BSC"
out = sys.argv[2] if len(sys.argv) > 2 else "assets/stars/bright_stars.txt"
count = int(sys.argv[3]) if len(sys.argv) > 3 else 6000
kstars = sys.argv[4] if len(sys.argv) > 4 else "/usr/share/kstars"


def colour_indices(path):
    """HD number -> B-V from one of KStars' star files: a 124-byte text header, the byte
    order mark and version, the field descriptors (name, size, type, scale: 16 bytes each),
    then a table of HTM trixels (id, offset, count) pointing at 32-byte records. A B-V of
    exactly 0 also stands for a colour not measured: it is kept only for a star of class A0,
    whose colour it is."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 124
    if data[pos:pos + 2] != b"SK":
        sys.exit(f"{path}: not a little-endian KStars star file")
    pos += 3
    (fields,) = struct.unpack_from("<H", data, pos)
    pos += 2
    names = [struct.unpack_from("<10sBBi", data, pos + 16 * i)[0].rstrip(b"\0") for i in range(fields)]
    if names[:8] != [b"RA", b"Dec", b"dRA", b"dDec", b"parallax", b"HD", b"mag", b"bv_index"]:
        sys.exit(f"{path}: unexpected fields {names}")
    pos += 16 * fields
    (trixels,) = struct.unpack_from("<I", data, pos)
    pos += 4
    found = {}
    for t in range(trixels):
        _, offset, records = struct.unpack_from("<III", data, pos + 12 * t)
        for k in range(records):
            hd, _, bv = struct.unpack_from("<ihh", data, offset + 32 * k + 20)
            spectrum = data[offset + 32 * k + 28:offset + 32 * k + 30]
            if hd > 0 and (bv != 0 or spectrum == b"A0"):
                found.setdefault(hd, bv / 100.0)
    return found


bv_of = {}
for name in ("namedstars.dat", "unnamedstars.dat"):
    for hd, bv in colour_indices(os.path.join(kstars, name)).items():
        bv_of.setdefault(hd, bv)

rows = []
with open(src, encoding="ascii") as f:
    for line in f:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        words = shlex.split(line)
        dec, ra, mag = float(words[0]), float(words[1]), float(words[2])
        hr = int(words[4])
        hd = int(words[5]) if len(words) > 5 else 0
        rows.append((mag, hr, ra, dec, bv_of.get(hd)))
rows.sort(key=lambda r: (r[0], r[1]))
rows = rows[:count]
with open(out, "w", encoding="ascii") as f:
    f.write("# The brightest stars of the Yale Bright Star Catalogue, 5th revised edition\n")
    f.write("# (Hoffleit and Warren 1991), public-domain data, brightest first.\n")
    f.write("# Made by tools/bright_stars.py from Debian's xplanet copy of the catalogue, with the\n")
    f.write("# B-V colour indices of the Hipparcos data in Debian's kstars-data (- where unknown).\n")
    f.write("# HR number, right ascension (hours, J2000), declination (degrees, J2000), V magnitude, B-V\n")
    for mag, hr, ra, dec, bv in rows:
        colour = "-" if bv is None else f"{bv:.2f}"
        f.write(f"{hr} {ra:.4f} {dec:.4f} {mag:.2f} {colour}\n")
