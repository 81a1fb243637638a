#!/usr/bin/env python3
"""check_config.py catches the controls it is for: faults planted in a copy of the settings,
among them the two that read wrong before (a cycle slider from 0 to 600 whose default of 10
sat at "Never", a speed slider from 0.1 to 10 whose default of 1 sat near "Slow" and whose
top flashed).

Usage: check_config_plants.py ZANDREL_BINARY zandrel.xml
Exit 0 when each plant is caught with its reason and the settings as built pass, 1 otherwise.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_config  # noqa: E402

# id of the <number>, the attributes planted (None: taken away), what the check must say.
PLANTS = [
    ('cycle', {'type': 'slider', '_low-label': 'Never', '_high-label': '10 minutes',
               'low': '0', 'high': '600', 'default': '10'},
     'the slider id="cycle" has its default 10 away from its middle, 300'),
    ('speed', {'convert': None, 'low': '0.1', 'high': '10.0', 'default': '1.0'},
     'the slider id="speed" has its default 1.0 away from its middle, 5.05'),
    ('speed', {'high': '10.0'},
     'the --speed slider stops at 10.0, not where zandrel stops: zandrel: --speed 10.01 is above 6'),
    ('speed', {'high': '4.0'}, 'the --speed slider stops at 4.0, not where zandrel stops: it takes 4.01'),
    ('speed', {'default': '2.0'}, 'the slider id="speed" has its default 2.0 away from its middle, 1'),
    ('speed', {'high': '6'}, 'the slider id="speed" mixes whole numbers and fractions'),
    ('speed', {'low': '0.0'}, 'the ratio slider id="speed" needs low above 0 and high above 1'),
    ('speed', {'type': 'spinbutton', '_low-label': None, '_high-label': None, 'convert': None},
     'the spinbutton id="speed" shows whole numbers only'),
    ('cycle', {'_low-label': 'Never'}, '"_low-label" is not a valid option in the spinbutton'),
    ('cycle', {'_label': None}, '"_label" is required in the spinbutton id="cycle"'),
    ('cycle', {'default': '6001'}, 'the spinbutton id="cycle": 6001 is not in range [0, 6000]'),
    ('cycle', {'type': 'slider', '_low-label': 'Never', '_high-label': 'Long', 'low': '0',
               'high': '20', 'default': '10'},
     'no spin box of seconds for --cycle'),
]


def main():
    binary, path = sys.argv[1], sys.argv[2]
    failures = []
    found = check_config.problem(binary, ElementTree.parse(path).getroot())
    if found:
        failures.append('the settings as built: %s' % found)
    for name, planted, wanted in PLANTS:
        root = ElementTree.parse(path).getroot()
        number = next(n for n in root.iter('number') if n.get('id') == name)
        for key, value in planted.items():
            if value is None:
                number.attrib.pop(key, None)
            else:
                number.set(key, value)
        found = check_config.problem(binary, root) or 'nothing'
        if not found.startswith(wanted):
            failures.append('%s with %s: %s, not %s' % (name, planted, found, wanted))
    for line in failures:
        print(line)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
