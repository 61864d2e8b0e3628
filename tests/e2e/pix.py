#!/usr/bin/env python3
"""Reads pixels of a screenshot for the end-to-end tests: a binary PPM file
(as `import ... ppm:FILE` writes it), or a window of the X server on
$DISPLAY grabbed right now. Standard library only; talks to libX11 through
ctypes.

    pix.py FILE|x:WINDOW QUERY...
    pix.py watch WINDOW SECONDS OUT CONDITION...
    pix.py serve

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
    save:PATH                 writes the picture to PATH as a binary PPM
                              (prints nothing)

PRED is one of
    white                     every channel >= 230 (text face)
    dark                      every channel <= 48 (the black text edge)
    R,G,B                     exactly that colour
    R,G,B~T                   each channel within T of that colour
    @X,Y                      the colour of the picture's own pixel (X,Y)
    !PRED                     anything that does not match PRED

`serve` answers requests on stdin, one a line: FILE or x:WINDOW@DISPLAY and
the queries, separated by tabs. The answers follow as above, each request's
closed by a line "."; a failed request gives one line "!" and what failed.
One process then serves a whole test: no program start for every look, and
the picture saved last stays in memory for the queries that follow.

`watch` grabs WINDOW over and over, some 40 times a second, until one grab
meets every CONDITION (a count query followed by >=N or <=N), for at most
SECONDS. It prints "watching" as soon as the first grab is in, so that the
caller can act knowing that nothing after that is missed. A CONDITION that
begins with "?" is only looked for: the line "seen: A B ..." says for each
such condition (1 or 0) whether any grab met it. For a CONDITION
"size:FILE" the line "sizes: BEFORE AFTER" brackets the moment the picture
came: the FILE's size just before the grab ahead of the one that met the
conditions (0 when the first grab met them), and just after that one. The
last line says how the watch ended, after how many grabs, and the longest
gap between two grabs.
The grab that met the conditions (or else the last one) is written to OUT.
Exit status 0 when the conditions were met, 1 when the time ran out, 2 when
the window could not be grabbed.
"""
import operator
import os
import sys
import time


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


class GrabError(Exception):
    pass


class Grabber:
    """Copies a window's pixels out of the X server (XGetImage)."""

    handler = None
    errors = []

    def __init__(self, window, display=None):
        import ctypes

        self.ct = ctypes
        self.window = int(window, 0)
        self.x = ctypes.CDLL("libX11.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # An X error (the window is gone, or lies partly off the screen) is
        # noted instead of ending the process the way Xlib's default does.
        # One handler for the process: Xlib keeps the pointer.
        if Grabber.handler is None:
            handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

            def on_error(_display, event):
                # XErrorEvent: type, display, resourceid, serial, error_code, ...
                Grabber.errors.append(ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte))[8 + 8 + 8 + 8])
                return 0

            Grabber.handler = handler_type(on_error)
            x.XSetErrorHandler.argtypes = [handler_type]
            x.XSetErrorHandler(Grabber.handler)
        self.errors = Grabber.errors
        name = display if display is not None else os.environ.get("DISPLAY")
        self.display = x.XOpenDisplay(name.encode() if name else None)
        if not self.display:
            raise GrabError("cannot open display %s" % (name or "(unset)"))

        class XImage(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                        ("blue_mask", ctypes.c_ulong)]

        self.XImage = XImage

    def grab(self):
        ct, x = self.ct, self.x
        root = ct.c_ulong()
        px, py = ct.c_int(), ct.c_int()
        w, h, border, depth = ct.c_uint(), ct.c_uint(), ct.c_uint(), ct.c_uint()
        del self.errors[:]
        if not x.XGetGeometry(self.display, self.window, ct.byref(root), ct.byref(px), ct.byref(py),
                              ct.byref(w), ct.byref(h), ct.byref(border), ct.byref(depth)):
            x.XSync(self.display, 0)
            raise GrabError("window 0x%x: no such window (X error %s)" % (self.window, self.errors))
        ptr = x.XGetImage(self.display, self.window, 0, 0, w.value, h.value, 0xFFFFFFFF, 2)  # ZPixmap
        if not ptr:
            x.XSync(self.display, 0)
            raise GrabError("window 0x%x: XGetImage failed (X error %s)" % (self.window, self.errors))
        try:
            img = ct.cast(ptr, ct.POINTER(self.XImage)).contents
            if (img.bits_per_pixel != 32 or img.byte_order != 0 or img.red_mask != 0xFF0000
                    or img.green_mask != 0xFF00 or img.blue_mask != 0xFF):
                raise GrabError("window 0x%x: pixels of %d bits, masks %x/%x/%x: only 32-bit BGRX is read"
                                % (self.window, img.bits_per_pixel, img.red_mask, img.green_mask, img.blue_mask))
            width, height, stride = img.width, img.height, img.bytes_per_line
            data = ct.string_at(img.data, stride * height)
        finally:
            x.XDestroyImage(ptr)
        if stride != width * 4:
            data = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
        raster = bytearray(width * height * 3)
        raster[0::3] = data[2::4]
        raster[1::3] = data[1::4]
        raster[2::3] = data[0::4]
        return Image(width, height, bytes(raster))

    def close(self):
        self.x.XCloseDisplay(self.display)


class Image:
    def __init__(self, width, height, raster):
        self.w, self.h, self.raster = width, height, raster

    @classmethod
    def load(cls, path):
        return cls(*read_ppm(path))

    def save(self, path):
        tmp = "%s.tmp%d" % (path, os.getpid())
        with open(tmp, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.w, self.h))
            f.write(self.raster)
        os.replace(tmp, path)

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


def tables(pred, img):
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
    if pred.startswith("@"):
        want = img.at(*(int(v) for v in pred[1:].split(",")))
    else:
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


def count(img, rest):
    box, _, pred = rest.partition(":")
    tabs, negate = tables(pred, img)
    return sum(row_mask(r, g, b, tabs, negate).count(1) for _, _, r, g, b in img.rows(box))


def differing(rows, other_rows):
    """How many pixels differ between two runs of rows of the same size."""
    total = 0
    for (_, _, r, g, b), (_, _, r2, g2, b2) in zip(rows, other_rows):
        total += sum(map(operator.ne, zip(r, g, b), zip(r2, g2, b2)))
    return total


def answer(img, query, name, others):
    """The line that answers one query, or None for a query that prints nothing."""
    kind, _, rest = query.partition(":")
    if kind == "at":
        x, y = (int(v) for v in rest.split(","))
        return "%d,%d,%d" % img.at(x, y)
    if kind == "count":
        return str(count(img, rest))
    if kind == "bbox":
        box, _, pred = rest.partition(":")
        tabs, negate = tables(pred, img)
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
        return "none" if found is None else "%d,%d,%d,%d" % tuple(found)
    if kind == "diff":
        other_path, _, box = rest.rpartition(":")
        if other_path not in others:
            others[other_path] = Image.load(other_path)
        other = others[other_path]
        if (other.w, other.h) != (img.w, img.h):
            raise SystemExit("pix.py: %s and %s differ in size" % (name, other_path))
        return str(differing(img.rows(box), other.rows(box)))
    if kind == "shift":
        box, _, delta = rest.partition(":")
        dx, dy = (int(v) for v in delta.split(","))
        x1, y1, x2, y2 = img.clip(box)
        moved = "%d,%d,%d,%d" % (x1 + dx, y1 + dy, x2 + dx, y2 + dy)
        if img.clip(moved) != (x1 + dx, y1 + dy, x2 + dx, y2 + dy):
            raise SystemExit("pix.py: %s moved by %s leaves the picture" % (box, delta))
        return str(differing(img.rows(box), img.rows(moved)))
    if kind == "save":
        img.save(rest)
        return None
    raise SystemExit("pix.py: unknown query %r" % query)


def parse_condition(cond):
    for op in (">=", "<="):
        query, sep, limit = cond.rpartition(op)
        if sep and query.startswith("count:"):
            return query[len("count:"):], op, int(limit)
    raise SystemExit("pix.py: a condition is count:X1,Y1,X2,Y2:PRED>=N or <=N, not %r" % cond)


def watch(window, seconds, out, conds):
    sized = [c[len("size:"):] for c in conds if c.startswith("size:")]
    conds = [c for c in conds if not c.startswith("size:")]
    parsed = [parse_condition(c) for c in conds if not c.startswith("?")]
    optional = [parse_condition(c[1:]) for c in conds if c.startswith("?")]
    seen_optional = [0] * len(optional)

    def size():
        try:
            return os.stat(sized[0]).st_size if sized else 0
        except OSError:
            return 0

    before_last = 0
    before = size()
    try:
        grabber = Grabber(window)
        img = grabber.grab()
    except GrabError as e:
        print("pix.py: %s" % e)
        return 2
    after = size()
    print("watching", flush=True)
    start = last = time.monotonic()
    grabs, gap = 1, 0.0
    while True:
        for i, (rest, op, limit) in enumerate(optional):
            if not seen_optional[i]:
                n = count(img, rest)
                seen_optional[i] = int(n >= limit if op == ">=" else n <= limit)
        seen = []
        met = True
        for rest, op, limit in parsed:
            n = count(img, rest)
            seen.append("%d pixels of %s" % (n, rest))
            if (n < limit) if op == ">=" else (n > limit):
                met = False
                break
        now = time.monotonic()
        if met or now - start >= seconds:
            break
        time.sleep(0.02)  # some 40 grabs a second: a busy machine keeps its CPU
        before_last, before = before, size()
        try:
            img = grabber.grab()
            after = size()
        except GrabError as e:
            print("pix.py: %s after %d grabs" % (e, grabs))
            return 2
        now = time.monotonic()
        gap = max(gap, now - last)
        last = now
        grabs += 1
    img.save(out)
    if optional:
        print("seen: %s" % " ".join(str(v) for v in seen_optional))
    if sized:
        print("sizes: %d %d" % (before_last if grabs > 1 else 0, after))
    print("%s on grab %d after %.2f s (longest gap between grabs %d ms; %s)"
          % ("met" if met else "not met", grabs, now - start, gap * 1000, "; ".join(seen)))
    return 0 if met else 1


def serve():
    last = (None, None)  # the path saved last, and its picture
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        out = []
        try:
            source, queries = fields[0], fields[1:]
            if source.startswith("x:"):
                # A connection of its own for each grab: an X server that
                # has gone away is then an error here, not the end of Xlib.
                window, _, display = source[2:].partition("@")
                grabber = Grabber(window, display)
                try:
                    img = grabber.grab()
                finally:
                    grabber.close()
            elif source == last[0]:
                img = last[1]
            else:
                img = Image.load(source)
            others = {}
            for query in queries:
                answer_line = answer(img, query, source, others)
                if answer_line is not None:
                    out.append(answer_line)
                if query.startswith("save:"):
                    last = (query[len("save:"):], img)
            out.append(".")
        except (GrabError, SystemExit, Exception) as e:  # one failed request, not the server
            said = e.code if isinstance(e, SystemExit) else "pix.py: %s" % (e if isinstance(e, GrabError) else repr(e))
            out = ["!%s" % said, "."]
        sys.stdout.write("\n".join(out) + "\n")
        sys.stdout.flush()
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "serve":
        return serve()
    if len(argv) >= 2 and argv[1] == "watch":
        if len(argv) < 6:
            raise SystemExit(__doc__)
        return watch(argv[2], float(argv[3]), argv[4], argv[5:])
    if len(argv) < 3:
        raise SystemExit(__doc__)
    name = argv[1]
    if name.startswith("x:"):
        try:
            img = Grabber(name[2:]).grab()
        except GrabError as e:
            raise SystemExit("pix.py: %s" % e)
    else:
        img = Image.load(name)
    others = {}
    for query in argv[2:]:
        line = answer(img, query, name, others)
        if line is not None:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
