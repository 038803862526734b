#!/usr/bin/env python3
"""screen_colour_count.py PPM R,G,B [R,G,B ...]: prints, for each colour, how many pixels of
the binary PPM (P6, maxval 255) have exactly that colour, separated by spaces."""
import sys
from collections import Counter


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit("not a P6 PPM with maxval 255")
    return data[pos + 1:]


def main():
    pixels = read_ppm(sys.argv[1])
    seen = Counter(zip(pixels[0::3], pixels[1::3], pixels[2::3]))
    wanted = [tuple(int(part) for part in colour.split(",")) for colour in sys.argv[2:]]
    print(" ".join(str(seen[colour]) for colour in wanted))


if __name__ == "__main__":
    main()
