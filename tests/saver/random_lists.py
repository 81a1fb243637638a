#!/usr/bin/env python3
"""zandrel --add-to-xscreensaver on random ~/.xscreensaver files, each checked against the
XScreenSaver daemon's own reading of the file: its graphics half, xscreensaver-gfx --select N,
names the command it runs for entry N.

The files mix what people and the settings dialog write: comments, other resources (one that
goes on over the next line), one to three programs resources in the spellings the daemon takes
and two it does not, entries marked off, with visuals and labels, escapes, a last entry that
ends in a bare '\\' before a blank line, blank entries, a lone '\\', lines past the daemon's
1022-byte pieces, no line end at the end; and now and then what the daemon reads otherwise
than it looks: Windows line ends, a blank after a '\\', a NUL byte.

For each file, when zandrel says it added itself (or was there) as number N: the daemon runs
zandrel for N; entry N - 1 and entry 1 are the ones they were before the edit; a second run
changes nothing and says N again. When zandrel refuses, the file must be one that the daemon
reads otherwise than it looks, and it must be left as it was. No run may fail otherwise.

Usage: random_lists.py ZANDREL GFX HOME COUNT SEED   (DISPLAY set; run as root: the daemon
and zandrel run as nobody, who owns HOME)
"""
import os
import random
import re
import signal
import subprocess
import sys
import time

AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def entry(rng, name):
    words = []
    if rng.random() < 0.15:
        words.append("-")
    if rng.random() < 0.15:
        words.append(rng.choice(["GL:", "default:"]))
    if rng.random() < 0.2:
        words.append('"Label of %s"' % name)
    words.append(name)
    words += rng.sample(["-root", "--delay 5", "-count\\t3", "-label x\\\\y"], rng.randint(0, 2))
    if rng.random() < 0.02:
        words.append("-text " + "w" * rng.randint(990, 1100))
    return rng.choice([" ", "\t", "  "]).join(words)


def programs_block(rng, names):
    """A programs resource of the given entries, in one of the shapes such files have."""
    key = rng.choice(["programs:", "programs:", "programs:", "Programs:", "  programs:",
                      "*programs:", "programs :"])
    lines = [key + rng.choice(["\t\\", " \\", "\t\t\t\\"])]
    indent = rng.choice(["\t\t\t\t", "  ", " ", ""])
    for i, name in enumerate(names):
        pad = rng.choice([" ", "\t\t", "\t\t\t\t    ", ""])
        line = indent + entry(rng, name) + pad + "\\n\\"
        roll = rng.random()
        if roll < 0.05:
            lines.append(indent + " \\n\\")  # a blank entry
        elif roll < 0.08:
            lines.append("\\")  # a lone '\'
        elif roll < 0.12 and i + 1 < len(names):
            line = line[:-1] + " " + entry(rng, names[i + 1] + "x") + " \\n\\"  # two on a line
        lines.append(line)
    ending = rng.random()
    if ending < 0.25:
        lines[-1] = lines[-1][:-1]  # the last entry ends the list
    elif ending < 0.45:
        lines[-1] = lines[-1][:-3].rstrip() + " \\"  # a bare '\' ...
        lines.append("")  # ... before a blank line
    elif ending < 0.6:
        lines.append("")  # a blank line ends it
    elif ending < 0.7:
        lines[-1] = lines[-1][:-3].rstrip()  # no \n at all
    elif ending < 0.8:
        lines[-1] = lines[-1][:-1].rstrip() + "\t\\"
        lines.append("  \\n")  # a line of a lone \n
    else:
        lines[-1] = lines[-1][:-1]
        lines.append("")
    return lines


def random_file(rng, number):
    lines = []
    names = ["hk%d_%d" % (number, i) for i in range(40)]
    for _ in range(rng.randint(0, 4)):
        lines.append(rng.choice(["# a comment", "! another", "; a third", "timeout:\t0:10:00",
                                 "lock:\t\tFalse", "mode:\t\trandom", "", "selected:\t2"]))
    for block in range(rng.choice([0, 1, 1, 1, 2, 3])):
        if rng.random() < 0.15:
            lines.append("textLiteral:\thello \\")  # goes on over the next line
        count = rng.randint(0, 7)
        lines += programs_block(rng, names[block * 10:block * 10 + count])
        for _ in range(rng.randint(0, 2)):
            lines.append(rng.choice(["dpmsEnabled:\tFalse", "# after", ""]))
    text = "\n".join(lines) + ("\n" if rng.random() < 0.9 else "")
    hazard = rng.random()
    if hazard < 0.06:
        text = text.replace("\n", "\r\n")
    elif hazard < 0.12 and "\\\n" in text:
        at = [m.start() for m in re.finditer(r"\\\n", text)]
        i = rng.choice(at) + 1
        text = text[:i] + rng.choice([" ", "\t", "  "]) + text[i:]
    elif hazard < 0.15 and text:
        i = rng.randrange(len(text))
        text = text[:i] + "\0" + text[i:]
    return text.encode()


def read_otherwise(data):
    """What zandrel must refuse: a NUL byte, or a last '\\' with blanks or a CR after it."""
    if b"\0" in data:
        return True
    for line in data.split(b"\n"):
        stripped = line.rstrip(b" \t\r")
        if stripped != line and stripped.endswith(b"\\"):
            return True
    return False


def daemon_runs(gfx, home, number):
    """The command the daemon runs for entry number (as it logs it)."""
    process = subprocess.Popen(AS_NOBODY + [gfx, "--verbose", "--select", str(number)],
                               env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, errors="replace")
    found = None
    end = time.time() + 10
    for line in process.stderr:
        m = re.search(r': forked "(.*)" in pid', line)
        if m and m.group(1) != "xscreensaver-gl-visual":
            found = m.group(1)
            break
        if time.time() > end:
            break
    process.send_signal(signal.SIGTERM)
    try:
        process.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
    return found


def put(path, data):
    with open(path, "wb") as f:
        f.write(data)
    os.chown(path, 65534, 65534)


def run_zandrel(zandrel, home):
    done = subprocess.run(AS_NOBODY + [zandrel, "--add-to-xscreensaver"],
                          env=dict(os.environ, HOME=home), capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(
        errors="replace")


def main():
    zandrel, gfx, home, count, seed = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), \
        int(sys.argv[5])
    rng = random.Random(seed)
    path = os.path.join(home, ".xscreensaver")
    failures = []
    refused = 0
    shapes = {"bare": 0}
    for number in range(count):
        data = random_file(rng, number)
        if re.search(rb"[^\\]\\\n\n", data):
            shapes["bare"] += 1
        put(path, data)
        status, out, err = run_zandrel(zandrel, home)
        edited = open(path, "rb").read()

        def failed(why):
            failures.append("file %d (seed %d): %s\n  file: %r\n  out: %s  err: %s" %
                            (number, seed, why, data, out, err))

        if status != 0:
            if status != 1 or "for certain" not in err or not read_otherwise(data):
                failed("status %d" % status)
            elif edited != data:
                failed("a refused file was changed")
            refused += 1
            continue
        if read_otherwise(data):
            failed("a file that the daemon reads otherwise than it looks was taken")
            continue
        m = re.search(r"(?:as|already) number (\d+)", out)
        if not m or ("-select %s shows" % m.group(1) not in out and "already" not in out):
            failed("no number in what zandrel said")
            continue
        n = int(m.group(1))
        checked = sorted({1, n - 1} - {0, n})
        put(path, data)
        before = {k: daemon_runs(gfx, home, k) for k in checked}
        put(path, edited)
        after = {k: daemon_runs(gfx, home, k) for k in checked + [n]}
        if after[n] != "zandrel --root":
            failed("the daemon runs %r for %d, not zandrel" % (after[n], n))
            continue
        for k in checked:
            if before[k] != after[k]:
                failed("entry %d was %r and is %r" % (k, before[k], after[k]))
        status, again, err = run_zandrel(zandrel, home)
        if status != 0 or "already number %d" % n not in again or \
                open(path, "rb").read() != edited:
            out = again
            failed("the second run did not find it as number %d" % n)
    print("%d files, %d refused, %d with a bare '\\' before a blank line, %d failed" %
          (count, refused, shapes["bare"], len(failures)))
    for failure in failures[:5]:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
