#!/usr/bin/env python3
"""descriptor_items_match.py CTL_TEXT LSUSB_TEXT

Compares the items of `dorlit-ctl descriptor` (text output) with the items `lsusb -v` decodes
for the same device, one by one: the item type, the tag's name and the data bytes. Prints both
lists and each difference; exits 1 on a difference or when either list is empty."""
import re
import sys

TYPES = ["Main", "Global", "Local", "Reserved"]
HEX_BYTE = re.compile(r"^[0-9A-F]{2}$")


def ours(path):
    """(type, tag name, data bytes) of each item in dorlit-ctl's item lines."""
    items = []
    in_items = False
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.startswith("Items ("):
            in_items = True
            continue
        if in_items and not line.strip():
            break
        if not in_items:
            continue
        words = line.split()
        raw = []
        for word in words[1:]:
            if not HEX_BYTE.match(word):
                break
            raw.append(int(word, 16))
        meaning = line.split(None, 1 + len(raw))[-1].strip()
        name = meaning.split(" (")[0]
        items.append((TYPES[(raw[0] >> 2) & 3], name, raw[1:]))
    return items


LSUSB_ITEM = re.compile(r"Item\((\w+)\s*\):\s*([^,]+),\s*data=\s*(?:\[([^\]]*)\]|none)")


def lsusb(path):
    """(type, tag name, data bytes) of each item lsusb printed for the report descriptor."""
    items = []
    for line in open(path, encoding="utf-8", errors="replace"):
        found = LSUSB_ITEM.search(line)
        if found:
            data = [int(b, 16) for b in (found.group(3) or "").split()]
            items.append((found.group(1), found.group(2).strip(), data))
    return items


def shown(item):
    return "%-8s %-18s [%s]" % (item[0], item[1], " ".join("%02x" % b for b in item[2]))


def main():
    a, b = ours(sys.argv[1]), lsusb(sys.argv[2])
    print("dorlit-ctl: %d items, lsusb: %d items" % (len(a), len(b)))
    differences = 0
    for i in range(max(len(a), len(b))):
        left = shown(a[i]) if i < len(a) else "(none)"
        right = shown(b[i]) if i < len(b) else "(none)"
        same = i < len(a) and i < len(b) and a[i] == b[i]
        differences += 0 if same else 1
        print("  %s %-40s %s" % ("  " if same else "!=", left, right))
    return 0 if a and b and differences == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
