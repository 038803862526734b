#!/usr/bin/env python3
"""main_thread_sampler.py PID: samples what the main thread of PID waits in (its kernel wchan
and kernel stack) every 2 ms until the process ends or SIGTERM comes, then prints each distinct
value with its count. Exit 1 when a sample names a HID or USB kernel function: the main thread
was inside a device call; 0 otherwise."""
import re
import signal
import sys
import time

DEVICE_CALL = re.compile(r"hid|usb|proc_control|proc_do_submiturb|proc_reapurb")
pid = sys.argv[1]
task = f"/proc/{pid}/task/{pid}"
stopping = False


def stop(*_):
    global stopping
    stopping = True


signal.signal(signal.SIGTERM, stop)


def read(name):
    try:
        with open(f"{task}/{name}") as file:
            return file.read()
    except OSError:
        return None


def frames(stack):
    # "[<0>] do_sys_poll+0x2a5/0x4b0" -> "do_sys_poll"
    return [line.split("] ", 1)[-1].split("+", 1)[0] for line in stack.splitlines() if line]


wchans, stacks, device_samples, count = {}, {}, [], 0
while not stopping:
    wchan, stack = read("wchan"), read("stack")
    if wchan is None:
        break
    count += 1
    wchans[wchan] = wchans.get(wchan, 0) + 1
    names = frames(stack or "")
    key = " < ".join(names[:4])
    stacks[key] = stacks.get(key, 0) + 1
    if DEVICE_CALL.search(wchan) or any(DEVICE_CALL.search(name) for name in names):
        device_samples.append((time.monotonic(), wchan, names))
    time.sleep(0.002)

print(f"main thread sampled {count} times")
for value, n in sorted(wchans.items(), key=lambda item: -item[1]):
    print(f"  wchan {value or '0 (running)'}: {n}")
for value, n in sorted(stacks.items(), key=lambda item: -item[1])[:12]:
    print(f"  stack {value or '(running)'}: {n}")
for when, wchan, names in device_samples[:10]:
    print(f"  DEVICE CALL at {when:.3f}: wchan {wchan}, stack {' < '.join(names)}")
sys.exit(1 if device_samples else 0)
