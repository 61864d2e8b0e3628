#!/usr/bin/env python3
"""Reads pixels of a screenshot (binary PPM, as `import ... ppm:FILE` writes
it) for the end-to-end tests. Standard library only.

    pix.py FILE QUERY...

Every query prints one line, in order:

    at:X,Y                    the pixel as R,G,B
    count:X1,Y1,X2,Y2:PRED    how many pixels of the rectangle (both ends
                              inclusive) match PRED
    bbox:X1,Y1,X2,Y2:PRED     the smallest box X1,Y1,X2,Y2 around the matching
                              pixels of the rectangle, or "none"
    diff:OTHER:X1,Y1,X2,Y2    how many pixels of the rectangle differ
                              between FILE and the PPM file OTHER
    shift:X1,Y1,X2,Y2:DX,DY   how many pixels of the rectangle differ from
                              those of the same rectangle moved by DX,DY

PRED is one of
    white                     every channel >= 230 (text face)
    dark                      every channel <= 48 (the black text edge)
    R,G,B                     exactly that colour
    R,G,B~T                   each channel within T of that colour
    !PRED                     anything that does not match PRED
"""
import operator
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # Header: magic, width, height, maxval, separated by whitespace, with
    # optional comments; then one whitespace byte and the raster.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6":
        raise SystemExit("pix.py: %s is not a binary PPM" % path)
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    if maxval not in (255, 65535):
        raise SystemExit("pix.py: %s has maxval %d" % (path, maxval))
    size = width * height * 3 * (1 if maxval == 255 else 2)
    raster = data[pos:pos + size]
    if len(raster) != size:
        raise SystemExit("pix.py: %s is truncated" % path)
    if maxval == 65535:  # keep the high byte of each big-endian sample
        raster = raster[0::2]
    return width, height, raster


class Image:
    def __init__(self, path):
        self.w, self.h, self.raster = read_ppm(path)

    def at(self, x, y):
        if not (0 <= x < self.w and 0 <= y < self.h):
            raise SystemExit("pix.py: (%d,%d) lies outside the %dx%d picture" % (x, y, self.w, self.h))
        i = (y * self.w + x) * 3
        return tuple(self.raster[i:i + 3])

    def clip(self, box):
        x1, y1, x2, y2 = (int(v) for v in box.split(","))
        x1, x2 = max(0, min(x1, x2)), min(self.w - 1, max(x1, x2))
        y1, y2 = max(0, min(y1, y2)), min(self.h - 1, max(y1, y2))
        return x1, y1, x2, y2

    def rows(self, box):
        """(y, x1, red bytes, green bytes, blue bytes) of each row of the rectangle."""
        x1, y1, x2, y2 = self.clip(box)
        if x2 < x1 or y2 < y1:
            return
        for y in range(y1, y2 + 1):
            row = self.raster[(y * self.w + x1) * 3:(y * self.w + x2 + 1) * 3]
            yield y, x1, row[0::3], row[1::3], row[2::3]


def tables(pred):
    """Per channel a bytes.translate table that maps a matching value to 1
    and any other to 0, and whether the match is negated."""
    negate = pred.startswith("!")
    if negate:
        pred = pred[1:]
    if pred == "white":
        t = bytes(1 if v >= 230 else 0 for v in range(256))
        return (t, t, t), negate
    if pred == "dark":
        t = bytes(1 if v <= 48 else 0 for v in range(256))
        return (t, t, t), negate
    tol = 0
    if "~" in pred:
        pred, tol = pred.split("~")
        tol = int(tol)
    want = [int(v) for v in pred.split(",")]
    if len(want) != 3:
        raise SystemExit("pix.py: bad colour %r" % pred)
    return tuple(bytes(1 if abs(v - c) <= tol else 0 for v in range(256)) for c in want), negate


def row_mask(r, g, b, tabs, negate):
    """Bytes of 1 (pixel matches) and 0, one per pixel of the row."""
    n = len(r)
    m = (int.from_bytes(r.translate(tabs[0]), "big") & int.from_bytes(g.translate(tabs[1]), "big")
         & int.from_bytes(b.translate(tabs[2]), "big"))
    if negate:
        m ^= int.from_bytes(b"\x01" * n, "big")
    return m.to_bytes(n, "big")


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    img = Image(argv[1])
    others = {}
    for query in argv[2:]:
        kind, _, rest = query.partition(":")
        if kind == "at":
            x, y = (int(v) for v in rest.split(","))
            print("%d,%d,%d" % img.at(x, y))
        elif kind == "count":
            box, _, pred = rest.partition(":")
            tabs, negate = tables(pred)
            print(sum(row_mask(r, g, b, tabs, negate).count(1) for _, _, r, g, b in img.rows(box)))
        elif kind == "bbox":
            box, _, pred = rest.partition(":")
            tabs, negate = tables(pred)
            found = None
            for y, x1, r, g, b in img.rows(box):
                mask = row_mask(r, g, b, tabs, negate)
                first = mask.find(1)
                if first < 0:
                    continue
                last = mask.rfind(1)
                if found is None:
                    found = [x1 + first, y, x1 + last, y]
                else:
                    found = [min(found[0], x1 + first), found[1], max(found[2], x1 + last), y]
            print("none" if found is None else "%d,%d,%d,%d" % tuple(found))
        elif kind == "diff":
            other_path, _, box = rest.rpartition(":")
            if other_path not in others:
                others[other_path] = Image(other_path)
            other = others[other_path]
            if (other.w, other.h) != (img.w, img.h):
                raise SystemExit("pix.py: %s and %s differ in size" % (argv[1], other_path))
            total = 0
            for (_, _, r, g, b), (_, _, r2, g2, b2) in zip(img.rows(box), other.rows(box)):
                total += sum(map(operator.ne, zip(r, g, b), zip(r2, g2, b2)))
            print(total)
        elif kind == "shift":
            box, _, delta = rest.partition(":")
            dx, dy = (int(v) for v in delta.split(","))
            x1, y1, x2, y2 = img.clip(box)
            moved = "%d,%d,%d,%d" % (x1 + dx, y1 + dy, x2 + dx, y2 + dy)
            if img.clip(moved) != (x1 + dx, y1 + dy, x2 + dx, y2 + dy):
                raise SystemExit("pix.py: %s moved by %s leaves the picture" % (box, delta))
            total = 0
            for (_, _, r, g, b), (_, _, r2, g2, b2) in zip(img.rows(box), img.rows(moved)):
                total += sum(map(operator.ne, zip(r, g, b), zip(r2, g2, b2)))
            print(total)
        else:
            raise SystemExit("pix.py: unknown query %r" % query)


if __name__ == "__main__":
    main(sys.argv)
