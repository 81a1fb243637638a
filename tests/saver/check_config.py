#!/usr/bin/env python3
"""Is the XScreenSaver settings file one that zandrel takes, and does its dialog read right?

Usage: check_config.py ZANDREL_BINARY zandrel.xml

The settings dialog's own rules (it says so when one is broken, or shows the control wrong):
each <number> has an id, a _label and an arg with one %, and its default lies between its
low and high; a slider has a _low-label and a _high-label, a spinbutton has neither and
shows whole numbers only (a default of 1.0 shows as 1); a slider's numbers all have a
decimal point or none (the point makes it give fractions); a ratio slider has low above 0
and high above 1, and puts 1 in its middle.

Then what zandrel asks of its dialog: --cycle is a spin box of seconds; --speed a slider
whose middle is its default, as fast at the top as zandrel goes without --allow-flashing and
no faster; a choice of --pattern and a --square-pixels box; each <command arg> one switch;
a description whose last line is the stock hacks' "Written by NAME; YEAR." (the dialog
shows that year in its heading, and the whole last line otherwise). Every command line the
dialog can make from it (each number at both ends and its default, each choice, the box) is
one that zandrel accepts: it runs with --version added and must print its version.

Exit 0 when all hold, 1 with a line saying what is wrong.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

NUMBER_ATTRIBUTES = {'id', 'type', 'arg', '_label', 'low', 'high', 'default', 'convert'}
SLIDER_LABELS = {'_low-label', '_high-label'}


def control_problem(number):
    """What the dialog would say, or show wrong, of this <number>; None when nothing."""
    name = number.get('id', '?')
    kind = number.get('type')
    if kind not in ('slider', 'spinbutton'):
        return '<number id="%s"> is of type %r, not a slider or a spinbutton' % (name, kind)
    allowed = NUMBER_ATTRIBUTES | (SLIDER_LABELS if kind == 'slider' else set())
    for key in number.keys():
        if key not in allowed:
            return '"%s" is not a valid option in the %s id="%s"' % (key, kind, name)
    for key in sorted(allowed - {'convert'}):
        if number.get(key) is None:
            return '"%s" is required in the %s id="%s"' % (key, kind, name)
    if number.get('arg').count('%') != 1:
        return 'the %s id="%s" has no one %% in its arg' % (kind, name)
    texts = [number.get(key) for key in ('low', 'default', 'high')]
    low, default, high = (float(text) for text in texts)
    if not low <= default <= high:
        return 'the %s id="%s": %s is not in range [%s, %s]' % (kind, name, texts[1], texts[0],
                                                                 texts[2])
    convert = number.get('convert')
    if kind == 'spinbutton':
        if any('.' in text for text in texts):
            return 'the spinbutton id="%s" shows whole numbers only, not %s' % (name, texts)
        if convert is not None:
            return 'the spinbutton id="%s" has a convert' % name
        return None
    if len({'.' in text for text in texts}) != 1:
        return 'the slider id="%s" mixes whole numbers and fractions: %s' % (name, texts)
    if convert == 'ratio':
        if low <= 0 or high <= 1:
            return 'the ratio slider id="%s" needs low above 0 and high above 1' % name
        middle = 1.0
    elif convert in (None, 'invert'):
        middle = (low + high) / 2
    else:
        return 'the slider id="%s" has convert="%s"' % (name, convert)
    # A slider shows no number: only its place says what the default is.
    if abs(default - middle) > (high - low) / 20:
        return 'the slider id="%s" has its default %s away from its middle, %g' % (
            name, texts[1], middle)
    return None


def zandrel_refuses(binary, line):
    """The reason zandrel gives for not taking this command line, or None."""
    run = subprocess.run([binary] + line + ['--version'], capture_output=True, text=True)
    if run.returncode == 0 and run.stdout.startswith('zandrel '):
        return None
    return run.stderr.strip() or 'status %d' % run.returncode


def problem(binary, root, taken=None):
    """What is wrong with the settings, or None; taken gets the command lines zandrel took."""
    if root.tag != 'screensaver' or root.get('name') != 'zandrel':
        return 'not the settings of the zandrel saver'
    base = []
    for command in root.iter('command'):
        arg = command.get('arg', '')
        if len(arg.split()) != 1:
            return '<command arg="%s"> does not hold one switch' % arg
        base.append(arg)
    lines = [base]
    numbers = {}
    for number in root.iter('number'):
        found = control_problem(number)
        if found:
            return found
        arg = number.get('arg')
        numbers[arg.split()[0]] = number
        for key in ('low', 'high', 'default'):
            lines.append(base + arg.replace('%', number.get(key)).split())
    cycle, speed = numbers.get('--cycle'), numbers.get('--speed')
    if cycle is None or cycle.get('type') != 'spinbutton':
        return 'no spin box of seconds for --cycle'
    if speed is None or speed.get('type') != 'slider':
        return 'no slider for --speed'
    # Just above the top, the saver comes down to the top and says so: the slider stops
    # where zandrel stops without --allow-flashing.
    top = '%g' % float(speed.get('high'))
    above = '%g' % (float(speed.get('high')) + 0.01)
    run = subprocess.run([binary] + base + ['--speed', above, '--version'],
                         capture_output=True, text=True)
    if 'the saver runs at %s ' % top not in run.stderr:
        return 'the --speed slider stops at %s, not where zandrel stops: %s' % (
            speed.get('high'), run.stderr.strip() or 'it takes %s' % above)
    patterns = [o.get('arg-set') for o in root.iter('option') if o.get('arg-set')]
    if len(patterns) != 8 or any(not p.startswith('--pattern ') for p in patterns):
        return 'the choice of --pattern offers %s' % patterns
    lines += [base + p.split() for p in patterns]
    boxes = [b.get('arg-set') for b in root.iter('boolean')]
    if '--square-pixels' not in boxes:
        return 'no --square-pixels box'
    lines.append(base + ['--square-pixels'])
    description = (root.findtext('_description') or '').strip()
    if not description:
        return 'no description'
    last = description.splitlines()[-1].strip()
    if not re.fullmatch(r'Written by [^;]+; [0-9]{4}\.', last):
        return 'the description ends with %r, not "Written by NAME; YEAR."' % last
    for line in lines:
        reason = zandrel_refuses(binary, line)
        if reason:
            return 'zandrel refuses %s: %s' % (' '.join(line), reason)
    if taken is not None:
        taken.extend(lines)
    return None


def main():
    binary, path = sys.argv[1], sys.argv[2]
    taken = []
    found = problem(binary, ElementTree.parse(path).getroot(), taken)
    if found:
        print(found)
        sys.exit(1)
    print('%d command lines from the settings, all taken' % len(taken))


if __name__ == '__main__':
    main()
