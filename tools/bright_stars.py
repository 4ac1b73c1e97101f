#!/usr/bin/env python3
"""Writes assets/stars/bright_stars.txt, the stars the sky draws, from the Yale Bright Star
Catalogue (5th revised edition, Hoffleit and Warren 1991; public-domain data of NASA's
Astronomical Data Center), as Debian's xplanet-images package ships it at
/usr/share/xplanet/stars/BSC (declination, right ascension in hours, visual magnitude, name,
HR number; J2000; sorted by magnitude).

Usage: tools/bright_stars.py [BSC] [OUT] [COUNT]
"""
import shlex
import sys

src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/xplanet/stars/BSC"
out = sys.argv[2] if len(sys.argv) > 2 else "assets/stars/bright_stars.txt"
count = int(sys.argv[3]) if len(sys.argv) > 3 else 6000

rows = []
with open(src, encoding="ascii") as f:
    for line in f:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        words = shlex.split(line)
        dec, ra, mag = float(words[0]), float(words[1]), float(words[2])
        hr = int(words[4])
        rows.append((mag, hr, ra, dec))
rows.sort(key=lambda r: (r[0], r[1]))
rows = rows[:count]
with open(out, "w", encoding="ascii") as f:
    f.write("# The brightest stars of the Yale Bright Star Catalogue, 5th revised edition\n")
    f.write("# (Hoffleit and Warren 1991), public-domain data, brightest first.\n")
    f.write("# Made by tools/bright_stars.py from Debian's xplanet-images copy of the catalogue.\n")
    f.write("# HR number, right ascension (hours, J2000), declination (degrees, J2000), V magnitude\n")
    for mag, hr, ra, dec in rows:
        f.write(f"{hr} {ra:.4f} {dec:.4f} {mag:.2f}\n")
