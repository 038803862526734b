#!/usr/bin/env python3
"""How much code one run of a program makes an emulator translate: the instructions in the
blocks that qemu's user-mode emulator translates (each once), per loaded object, and the
program's own functions that take most. Under TCG a short process pays for every instruction
it runs once, so this count, not its system calls, is what a one-shot command's time follows
in the VM (bench/README.md). Needs qemu-user (qemu-x86_64); the run's output is dropped.

    bench/ctl/translated_code.py [--top N] -- PROGRAM [ARGS...]
"""
import argparse
import collections
import re
import subprocess
import sys
import tempfile


def loaded_objects(command):
    """(start, end, name) of each library's code, from the emulator's system call trace."""
    trace = subprocess.run(['qemu-x86_64', '-strace', *command], capture_output=True,
                           text=True, errors='replace').stderr
    ranges, library = [], None
    for line in trace.splitlines():
        opened = re.search(r'openat\(-100,"([^"]+\.so[^"]*)"', line)
        if opened:
            library = opened.group(1).rsplit('/', 1)[-1]
            continue
        mapped = re.search(r'mmap\((0x[0-9a-f]+),(\d+),PROT_EXEC', line)
        if mapped and library:
            start = int(mapped.group(1), 16)
            ranges.append((start, start + int(mapped.group(2)), library))
    return ranges


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--top', type=int, default=25, help="the program's functions shown")
    parser.add_argument('command', nargs='+')
    options = parser.parse_args()
    ranges = loaded_objects(options.command)
    with tempfile.NamedTemporaryFile(suffix='.log') as log:
        subprocess.run(['qemu-x86_64', '-d', 'in_asm', '-D', log.name, *options.command],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        per_object, per_function = collections.Counter(), collections.Counter()
        function = None
        for line in open(log.name, errors='replace'):
            if line.startswith('IN:'):
                function = line[3:].strip()  # named only inside the program itself
            elif line.startswith('0x'):
                address = int(line.split(':', 1)[0], 16)
                owner = next((name for start, end, name in ranges if start <= address < end),
                             'program' if function else 'loader and others')
                per_object[owner] += 1
                if function:
                    per_function[function] += 1
    print(f'{sum(per_object.values())} instructions translated')
    for name, count in per_object.most_common():
        print(f'  {count:7d}  {name}')
    names = list(per_function)
    readable = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True,
                              text=True).stdout.splitlines()
    print(f"the program's {options.top} largest:")
    for name, count in sorted(zip(readable, (per_function[n] for n in names)),
                              key=lambda pair: -pair[1])[:options.top]:
        print(f'  {count:7d}  {name[:110]}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
