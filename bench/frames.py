#!/usr/bin/python3
"""Watches a rectangle of the X screen while one key goes to the focused window.

    frames.py X Y WIDTH HEIGHT LIMIT_MS KEY|click:X:Y

Presses KEY (or clicks at a point of the screen) through XTest, then reads the rectangle (XGetImage on the root window) as often as
the server answers, until LIMIT_MS have passed. Prints one line: the milliseconds from the key
to each distinct picture of the rectangle, "-" when it never changed. A tab switch that draws
its page once prints one time; one that draws the area blank first and the page later prints
two or more. Used by bench/tab-switch; Xlib and XTest through ctypes, nothing to install.
"""
import ctypes
import ctypes.util
import hashlib
import os
import sys
import time


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the data pointer and the row length.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
    ]


def main():
    x, y, width, height, limit_ms = (int(v) for v in sys.argv[1:6])
    key = sys.argv[6]
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    xlib.XStringToKeysym.restype = ctypes.c_ulong
    xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
    xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("frames.py: no display")
    root = xlib.XDefaultRootWindow(display)
    all_planes = 0xFFFFFFFF
    z_pixmap = 2

    # FRAMES_DIR (diagnosis): each distinct picture is also written there as a PPM file.
    frames_dir = os.environ.get("FRAMES_DIR")
    pictures = {}

    def picture():
        image = xlib.XGetImage(display, root, x, y, width, height, all_planes, z_pixmap)
        if not image:
            return None
        size = image.contents.bytes_per_line * image.contents.height
        data = ctypes.string_at(image.contents.data, size)
        digest = hashlib.md5(data).hexdigest()
        if frames_dir and digest not in pictures:
            pictures[digest] = (data, image.contents.bytes_per_line)
        xlib.XFree(image.contents.data)
        xlib.XFree(image)
        return digest

    click = None
    codes = []
    if key.startswith("click:"):
        click = tuple(int(v) for v in key.split(":")[1:3])
        xtst.XTestFakeMotionEvent(display, -1, click[0], click[1], 0)
        xlib.XSync(display, 0)
        time.sleep(0.05)
    else:
        for name in key.split("+"):
            name = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}.get(name, name)
            code = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(name.encode()))
            if not code:
                sys.exit("frames.py: no key " + name)
            codes.append(code)

    before = picture()
    start = time.monotonic()
    if click:
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    xlib.XSync(display, 0)
    times = []
    last = before
    while (time.monotonic() - start) * 1000 < limit_ms:
        now = picture()
        if now is not None and now != last:
            times.append("%d" % ((time.monotonic() - start) * 1000))
            last = now
    print(" ".join(times) if times else "-")
    if frames_dir:
        # 32-bit BGRX pixels, as the X server hands a 24-bit screen out.
        stamp = "%d" % (time.time() * 1000)
        for n, (data, stride) in enumerate(pictures.values()):
            rows = []
            for row in range(height):
                line = data[row * stride:row * stride + width * 4]
                rgb = bytearray(width * 3)
                rgb[0::3] = line[2::4]
                rgb[1::3] = line[1::4]
                rgb[2::3] = line[0::4]
                rows.append(bytes(rgb))
            with open(os.path.join(frames_dir, "%s-%d.ppm" % (stamp, n)), "wb") as f:
                f.write(b"P6 %d %d 255\n" % (width, height) + b"".join(rows))


if __name__ == "__main__":
    main()
