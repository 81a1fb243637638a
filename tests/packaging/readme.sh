#!/usr/bin/env bash
# The README and docs/: the README's options table is the option table's, as --help and the
# manual page are (the checked-in README is what zandrel_manual --markdown writes from it, and
# the writer keeps everything around the table and refuses a README without both markers);
# and every link between the pages leads to a file, and to a heading where it names one.
# Usage: readme.sh ZANDREL_MANUAL SOURCE_DIR BUILD_DIR
set -uo pipefail

manual=${1:?usage: readme.sh ZANDREL_MANUAL SOURCE_DIR BUILD_DIR}
src=${2:?}
build=${3:?}
source "$(dirname "$0")/../lib.sh"
need_tools python3
work=$test_work

# 1. The checked-in table.
"$manual" --markdown "$src/README.md" "$work/README.md" 2>"$work/manual.txt" ||
    fail "zandrel_manual --markdown failed on README.md"
if ! cmp -s "$src/README.md" "$work/README.md"; then
    diff -u "$src/README.md" "$work/README.md" | head -n 40
    fail "README.md's options table is not the option table's (src/cli/options.cpp); to write it again: cmake --build $build --target zandrel_readme"
fi

# 2. A stale table between the markers is replaced, the lines around it kept as they are.
begin='<!-- options: written from the option table by the build (packaging/manual.cpp) -->'
end='<!-- end of options -->'
printf '# Title\n\nbefore\n%s\n| stale | row |\n%s\nafter | with a bar\n' "$begin" "$end" \
    >"$work/stale.md"
"$manual" --markdown "$work/stale.md" "$work/fresh.md" || fail "a stale table was refused"
grep -q 'stale' "$work/fresh.md" && fail "the stale row stayed"
[ "$(head -n 4 "$work/fresh.md")" = "$(printf '# Title\n\nbefore\n%s' "$begin")" ] ||
    fail "the lines before the table changed"
[ "$(tail -n 2 "$work/fresh.md")" = "$(printf '%s\nafter | with a bar' "$end")" ] ||
    fail "the lines after the table changed"
grep -q '^| `--speed X` | ' "$work/fresh.md" || fail "no --speed row in the table"
grep -q '^| `--window-id ID`, `-window-id ID` | ' "$work/fresh.md" ||
    fail "the value is not shown with each name of --window-id"

# 3. Without a place for the table, or with no end to it, nothing is written.
printf '# Title\n\nno markers\n' >"$work/none.md"
printf '%s\n| row |\n' "$begin" >"$work/open.md"
for name in none open; do
    "$manual" --markdown "$work/$name.md" "$work/$name-out.md" 2>"$work/$name.txt" &&
        fail "$name.md was taken"
    [ -e "$work/$name-out.md" ] && fail "$name.md left an output file"
    grep -q "$name.md has no line" "$work/$name.txt" || fail "$name.md: no reason given"
done

# 4. The links of the README and of docs/.
cat >"$work/links.py" <<'PY'
import glob, os, re, sys
root = sys.argv[1]

def anchor(heading):  # as the usual Markdown renderers make them
    return re.sub(r'[^\w\- ]', '', heading.strip().lower()).replace(' ', '-')

bad = []
for page in [os.path.join(root, 'README.md')] + sorted(glob.glob(os.path.join(root, 'docs/*.md'))):
    text = open(page, encoding='utf-8').read()
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        if re.match(r'[a-z]+:', target):
            continue
        name, _, heading = target.partition('#')
        path = os.path.normpath(os.path.join(os.path.dirname(page), name)) if name else page
        where = '%s: %s' % (os.path.relpath(page, root), target)
        if not os.path.exists(path):
            bad.append(where + ': no such file')
        elif heading and path.endswith('.md'):
            text_there = open(path, encoding='utf-8').read()
            if heading not in [anchor(h) for h in re.findall(r'^#+ (.*)$', text_there, re.M)]:
                bad.append(where + ': no such heading')
print('\n'.join(bad))
sys.exit(1 if bad else 0)
PY
python3 "$work/links.py" "$src" || fail "a link of the README or of docs/ leads nowhere"
echo "readme: the options table is the option table's, and every link leads to its page"
