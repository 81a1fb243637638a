#!/usr/bin/env python3
"""Is the XScreenSaver settings file one that zandrel takes?

Usage: check_config.py ZANDREL_BINARY zandrel.xml

Each <command arg> holds one switch; the dialog has a slider for --cycle and for --speed, a
choice of --pattern and a --square-pixels box, and a description whose last line is the
stock hacks' "Written by NAME; YEAR." (the settings dialog shows that year in its heading,
and the whole last line otherwise). Every command line the
dialog can make from it (each slider at both ends and its default, each choice, the box) is
one that zandrel accepts: it runs with --version added and must print its version. Exit 0
when so, 1 with a line saying what is wrong.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def fail(text):
    print(text)
    sys.exit(1)


def main():
    binary, path = sys.argv[1], sys.argv[2]
    root = ElementTree.parse(path).getroot()
    if root.tag != 'screensaver' or root.get('name') != 'zandrel':
        fail('not the settings of the zandrel saver')
    base = []
    for command in root.iter('command'):
        arg = command.get('arg', '')
        if len(arg.split()) != 1:
            fail('<command arg="%s"> does not hold one switch' % arg)
        base.append(arg)
    lines = [base]
    sliders = {}
    for number in root.iter('number'):
        arg = number.get('arg', '')
        sliders[arg.split()[0]] = number
        for key in ('low', 'high', 'default'):
            lines.append(base + arg.replace('%', number.get(key)).split())
    for want in ('--cycle', '--speed'):
        if want not in sliders:
            fail('no slider for %s' % want)
    patterns = [o.get('arg-set') for o in root.iter('option') if o.get('arg-set')]
    if len(patterns) != 8 or any(not p.startswith('--pattern ') for p in patterns):
        fail('the choice of --pattern offers %s' % patterns)
    lines += [base + p.split() for p in patterns]
    boxes = [b.get('arg-set') for b in root.iter('boolean')]
    if '--square-pixels' not in boxes:
        fail('no --square-pixels box')
    lines.append(base + ['--square-pixels'])
    description = (root.findtext('_description') or '').strip()
    if not description:
        fail('no description')
    last = description.splitlines()[-1].strip()
    if not re.fullmatch(r'Written by [^;]+; [0-9]{4}\.', last):
        fail('the description ends with %r, not "Written by NAME; YEAR."' % last)
    for line in lines:
        run = subprocess.run([binary] + line + ['--version'], capture_output=True, text=True)
        if run.returncode != 0 or not run.stdout.startswith('zandrel '):
            fail('zandrel refuses %s: %s' % (' '.join(line), run.stderr.strip()))
    print('%d command lines from the settings, all taken' % len(lines))


if __name__ == '__main__':
    main()
