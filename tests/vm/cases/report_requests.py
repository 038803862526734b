#!/usr/bin/env python3
"""report_requests.py HIDRAW_NODE

Against the virtual board with tests/tools/descriptors/numbered-reports.hex (input report 1 of
4 data bytes, output 2 of 2, feature 3 of 3), through the hidraw ioctls that send GET_REPORT
and SET_REPORT: feature report 3 is zeros, then reads back what was set; an undefined
feature report and a set longer than report 3 are refused; input report 1 is what the board
sent last (the case sends 01 A1 A2 A3 A4 before). Prints each step; exits 1 on a failure."""
import errno
import fcntl
import os
import sys


def ioc(number, length):
    """_IOC(_IOC_READ | _IOC_WRITE, 'H', number, length), as linux/hidraw.h makes them."""
    return (3 << 30) | (length << 16) | (ord("H") << 8) | number


HIDIOCSFEATURE, HIDIOCGFEATURE, HIDIOCGINPUT = 0x06, 0x07, 0x0A
failures = 0


def check(what, passed):
    global failures
    print(("PASS " if passed else "FAIL ") + what)
    failures += 0 if passed else 1


def said(got, failed):
    """What an ioctl came to, for a step's line."""
    return errno.errorcode.get(failed, str(failed)) if failed is not None else repr(got)


def request(fd, number, data):
    """The ioctl's answer: (bytes, None), or (None, errno) where it failed."""
    buffer = bytearray(data)
    try:
        got = fcntl.ioctl(fd, ioc(number, len(buffer)), buffer, True)
    except OSError as error:
        return None, error.errno
    return bytes(buffer[:got]), None


fd = os.open(sys.argv[1], os.O_RDWR)
got, _ = request(fd, HIDIOCGFEATURE, b"\x03\x00\x00\x00")
check("feature report 3 is zeros before any set: %r" % got, got == b"\x03\x00\x00\x00")
got, failed = request(fd, HIDIOCSFEATURE, b"\x03\x11\x22\x33")
check("feature report 3 set: %s" % said(got, failed), failed is None)
got, _ = request(fd, HIDIOCGFEATURE, b"\x03\x00\x00\x00")
check("feature report 3 reads back what was set: %r" % got, got == b"\x03\x11\x22\x33")
got, failed = request(fd, HIDIOCGFEATURE, b"\x07\x00\x00\x00")
check("feature report 7 is refused: %s" % said(got, failed), failed is not None)
got, failed = request(fd, HIDIOCSFEATURE, b"\x03\x01\x02\x03\x04")
check("a set of 4 data bytes to feature report 3 is refused: %s" % said(got, failed),
      failed is not None)
got, _ = request(fd, HIDIOCGFEATURE, b"\x03\x00\x00\x00")
check("the refused set left feature report 3: %r" % got, got == b"\x03\x11\x22\x33")
got, _ = request(fd, HIDIOCGINPUT, b"\x01\x00\x00\x00\x00")
check("input report 1 is the one sent last: %r" % got, got == b"\x01\xa1\xa2\xa3\xa4")
check("output report 2 written", os.write(fd, b"\x02\xaa\xbb") == 3)
os.close(fd)
sys.exit(1 if failures else 0)
