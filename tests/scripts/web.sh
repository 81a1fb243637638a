#!/usr/bin/env bash
# The WebAssembly build against the native one, and the web page in a real browser:
#   1. the scripted run built for node writes the tour's .raw snapshots byte for byte as the
#      native binary does;
#   2. the build for node where node itself differs from a native process: a folder or a
#      name too long to read or to write, --cycle below the smallest normal double, standard
#      output closed at the start, a pipe read as it comes, SIGUSR1 ignored with no
#      inspector's socket, a window run that says the build has none;
#   3. in headless chromium, driven by playwright-core: the page loads without a console
#      error and shows the title (its magenta text, the headless picture exactly); a key
#      leaves the title and H draws a picture that changes; Q and a key leave "Goodbye..."
#      on the page and a key starts the program again; the window test's keys (a key, F,
#      then x, taken once F has finished) give the headless picture of the same keys,
#      through the same colour rule; P turns the yellow of that picture purple; Print Screen
#      and Ctrl+F5 download that picture as a PNG, named as the window names its file, and
#      log nothing; the query string is the command tail (?1 cycles the patterns) and its
#      options, read by the command line's own table (?--pattern+F draws F's frames after the
#      first key; a query it refuses is its message on the page); after a stop key or P
#      every pattern starts, with keys pressed and held; a tap leaves the title; at two page
#      sizes (the second by a resize) and a device pixel ratio of 1.25 the screen shows the
#      picture's columns even: 3 or 4 device pixels of one colour, at most one mixed between.
# Usage: web.sh ZANDREL_BINARY SOURCE_DIR. Exit 77 (skipped) where emscripten or chromium is
# missing, except in CI, where they are installed and a missing one is a failure.
set -uo pipefail

bin=${1:?usage: web.sh ZANDREL_BINARY SOURCE_DIR}
src=${2:?usage: web.sh ZANDREL_BINARY SOURCE_DIR}
source "$src/scripts/common.sh"
test_report=tail  # the build's and the browser's last lines say what went wrong
source "$src/tests/lib.sh"

# scripts/test installs them.
need_tools emcmake node npm chromium python3 cmp
work=$test_work

# The WebAssembly build beside the native one; playwright-core beside it, kept between runs.
web_build="$(dirname "$bin")/web"
(zandrel_web_build "$web_build") >"$work/build.txt" 2>&1 || fail "the WebAssembly build failed"
zandrel_playwright "$(dirname "$bin")/web-node" >"$work/npm.txt" 2>&1 ||
    fail "cannot install playwright-core from npm"
modules="$(dirname "$bin")/web-node/node_modules"

# 1. The tour, with .raw snapshots (the WebAssembly build writes no PNG).
mkdir -p "$work/native" "$work/wasm"
sed 's/^\(snap .*\)\.png$/\1.raw/' "$ZANDREL_ROOT/examples/tour.script" >"$work/tour.script"
(cd "$work/native" && "$bin" --headless --script ../tour.script >stdout.txt 2>&1) ||
    fail "the native tour failed"
(cd "$work/wasm" && node "$web_build/zandrel.js" --headless --script ../tour.script \
    >stdout.txt 2>&1) || fail "the tour under node failed: $(cat "$work/wasm/stdout.txt")"
count=0
for raw in "$work/native"/*.raw; do
    name=$(basename "$raw")
    cmp -s "$raw" "$work/wasm/$name" || fail "the tour's $name differs under node"
    count=$((count + 1))
done
[ "$count" -ge 10 ] || fail "the native tour wrote only $count snapshots"
cmp -s "$work/native/stdout.txt" "$work/wasm/stdout.txt" ||
    fail "the tour's standard output differs under node"

# 2. The build for node where node itself would differ from the native binary: each run's
# standard error and status as natively (a name too long in the C library's own words).
# name | arguments | where standard output goes
printf 'key space q x\nwait 100\n' >"$work/goodbye.script"
printf 'state\n' >"$work/state.draw"
printf 'wait 1\nkey space\nwait 10\n' >"$work/cycle.script"
mkdir -p "$work/folder" "$work/folder.raw"
long=$(printf 'a%.0s' $(seq 300))
printf 'wait 1\nsnap folder.raw\nsnap %s.raw\n' "$long" >"$work/snap.script"
node_runs=(
    "a folder to draw|--draw folder|"
    "a folder as the script|--headless --script folder|"
    "a name too long|--draw $long|"
    "snapshots to a folder and to a name too long|--headless --script snap.script|"
    "--cycle below the smallest normal double|--cycle 1e-310 --headless --script cycle.script|"
    "--cycle at the smallest double|--cycle 4.9e-324 --headless --script cycle.script|"
    "--version, output closed|--version|closed"
    "--help, output closed|--help|closed"
    "the console's state, output closed|--draw state.draw|closed"
    "Goodbye..., output closed|--headless --script goodbye.script|closed"
    "--version to /dev/null|--version|null"
)
# Standard error and the status of one run, in the work folder, without a display.
run_into() {
    local sink=$1
    shift
    case $sink in
        closed) (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$@" >&-) ;;
        null) (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$@" >/dev/null) ;;
        *) (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$@") ;;
    esac 2>&1
    echo "status $?"
}
for run in "${node_runs[@]}"; do
    IFS='|' read -r name args sink <<<"$run"
    # shellcheck disable=SC2086
    native=$(run_into "$sink" "$bin" $args)
    # shellcheck disable=SC2086
    under_node=$(run_into "$sink" node "$web_build/zandrel.js" $args)
    # glibc's words for ENAMETOOLONG, and musl's.
    [ "${under_node//Filename too long/File name too long}" = "$native" ] ||
        fail "node, $name: '$under_node', where the native binary says '$native'"
done
[ "$(run_into "" node "$web_build/zandrel.js" --speed 2 | sed -n '1p;$p')" = \
  "zandrel: this build has no window; use --headless --script FILE for a scripted run, or --draw FILE for the drawing console
status 1" ] || fail "node, a window run: does not say that the build has no window"
# A pipe is read as it comes.
[ "$( (sleep 0.5; echo state) | node "$web_build/zandrel.js" --draw /dev/stdin 2>&1)" = \
  "$(echo state | "$bin" --draw /dev/stdin 2>&1)" ] || fail "node reads no pipe"
# SIGUSR1 while it runs (the console, waiting for its FIFO) is taken and ignored: no inspector
# starts, and no socket is opened, whatever port node's flags give an inspector.
for flags in "" "--inspect-port=0"; do
    rm -f "$work/fifo"
    mkfifo "$work/fifo"
    exec 3<>"$work/fifo"  # held open, so that neither side waits for the other
    NODE_OPTIONS=$flags node "$web_build/zandrel.js" --draw "$work/fifo" >"$work/usr1.txt" \
        2>"$work/usr1-err.txt" 3>&- &
    node_pid=$!
    track_pid "$node_pid"
    # Once the program has opened the FIFO, its prelude has run.
    for _ in $(seq 100); do
        find "/proc/$node_pid/fd" -lname "$work/fifo" 2>/dev/null | grep -q . && break
        sleep 0.1
    done
    kill -USR1 "$node_pid"
    sleep 1
    sockets=$(find "/proc/$node_pid/fd" -lname 'socket:*' 2>/dev/null | wc -l)
    echo state >&3
    exec 3>&-
    wait "$node_pid"
    status=$?
    [ "$sockets" -eq 0 ] || fail "node${flags:+ $flags}: SIGUSR1 opened $sockets sockets"
    [ "$status" -eq 0 ] && [ ! -s "$work/usr1-err.txt" ] && grep -q "^last_point" "$work/usr1.txt" ||
        fail "node${flags:+ $flags}: SIGUSR1 was not ignored (status $status): $(cat "$work/usr1-err.txt")"
done

# 3. The references of the page's keys, from the native scripted run: the window tests' keys,
# then P.
window_reference "$work" p

start_site_server "$web_build/site"
url=$site_url

cat >"$work/page.js" <<'EOF'
const [modules, url, references] = process.argv.slice(2);
const { chromium } = require(modules + '/playwright-core');
const fs = require('fs');

// A headless snapshot (pixels, then 256 x 3 DAC bytes) as RGB through the colour rule.
function reference(name) {
  const raw = fs.readFileSync(references + '/' + name);
  const eight = (v) => Math.floor(((v & 63) * 255 + 31) / 63);
  const rgb = new Uint8Array(320 * 200 * 3);
  for (let i = 0; i < 320 * 200; i++) {
    for (let c = 0; c < 3; c++) rgb[3 * i + c] = eight(raw[64000 + 3 * raw[i] + c]);
  }
  return rgb;
}

function differences(canvas, want, ring) {
  let bad = 0;
  let first = null;
  for (let y = ring; y < 200 - ring; y++) {
    for (let x = ring; x < 320 - ring; x++) {
      const i = y * 320 + x;
      for (let c = 0; c < 3; c++) {
        if (canvas[4 * i + c] !== want[3 * i + c]) {
          if (first === null) first = [x, y, canvas.slice(4 * i, 4 * i + 3), want.slice(3 * i, 3 * i + 3)];
          bad++;
          break;
        }
      }
    }
  }
  return { bad, first };
}

function count(canvas, test) {
  let n = 0;
  for (let i = 0; i < 320 * 200; i++) {
    if (test(canvas[4 * i], canvas[4 * i + 1], canvas[4 * i + 2])) n++;
  }
  return n;
}
const magenta = (r, g, b) => r >= 128 && b >= 128 && g < 64 && Math.abs(r - b) < 16;
const yellow = (r, g, b) => r >= 64 && g >= 64 && b < 32 && Math.abs(r - g) < 16;
const purple = (r, g, b) => r >= 64 && b >= 64 && g < 32;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let page;
// The picture the page last put (its 320x200 RGBA, which the canvas shows scaled).
const pixels = async () =>
  Array.from(await page.evaluate(() =>
    ZW.image === null ? new Array(320 * 200 * 4).fill(0) : Array.from(ZW.image.data)));

// Waits until the canvas shows the picture (the program may still be drawing it).
async function expectPicture(want, ring, what, seconds) {
  let result;
  for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(200)) {
    result = differences(await pixels(), want, ring);
    if (result.bad === 0) return;
  }
  throw new Error(`the canvas does not show ${what}: ${result.bad} pixels differ, ` +
                  `first ${JSON.stringify(result.first)}`);
}

async function waitFor(test, what, seconds) {
  for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(100)) {
    if (await test()) return;
  }
  throw new Error(what);
}

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
                                          args: ['--no-sandbox'] });
  const errors = [];
  try {
    page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);

    const title = reference('title.raw');
    await expectPicture(title, 0, 'the title', 10);
    if (count(await pixels(), magenta) < 1000) throw new Error('no magenta text on the title');

    await page.keyboard.press('Space');
    await waitFor(async () => differences(await pixels(), title, 0).bad > 0,
                  'a key does not leave the title', 5);
    // H starts again from its first column, over what the H chosen by default has drawn in
    // the same colours, so the picture may stand a moment before it moves on.
    await page.keyboard.press('h');
    for (let change = 0; change < 2; change++) {
      const before = await pixels();
      await waitFor(async () => (await pixels()).some((v, i) => v !== before[i]),
                    'the canvas does not change while H runs', 5);
    }

    const text = () => page.evaluate(() => document.getElementById('text').textContent);
    await page.keyboard.press('q');
    await sleep(300);
    await page.keyboard.press('Space');
    await waitFor(async () => (await text()) === 'Goodbye...\n',
                  'Q and a key do not show Goodbye... on the page', 5);
    if (await page.evaluate(() => getComputedStyle(document.getElementById('screen')).display !==
                                  'none')) {
      throw new Error('the canvas still shows after the end');
    }

    // A key starts the program again, at its title.
    await page.keyboard.press('Enter');
    await expectPicture(title, 0, 'the title after a restart', 10);

    const frames = reference('frames.raw');
    await page.keyboard.press('Space');
    await sleep(300);
    await page.keyboard.press('Shift+F');  // a capital selects as the small letter does
    await sleep(200);
    await page.keyboard.press('x');
    // The outer ring is the first steps of H, drawn before F was pressed.
    await expectPicture(frames, 1, 'the frames of F', 60);
    if (count(await pixels(), yellow) < 1000) throw new Error('no yellow before P');
    await page.keyboard.press('p');
    await expectPicture(reference('purple.raw'), 1, 'the purple frames of P', 10);
    const now = await pixels();
    if (count(now, yellow) !== 0 || count(now, purple) < 1000) {
      throw new Error('P did not turn the yellow purple');
    }

    // Print Screen and Ctrl+F5 download the picture on screen as a PNG, named as the window
    // names its file (the second in one second numbered 2), and the page says nothing.
    const said = [];
    const listen = (m) => said.push(m.type() + ': ' + m.text());
    page.on('console', listen);
    const names = [];
    for (const key of ['PrintScreen', 'Control+F5']) {
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }),
                                            page.keyboard.press(key)]);
      const name = download.suggestedFilename();
      if (!/^zandrel-\d{8}-\d{6}(-2)?\.png$/.test(name) || names.includes(name)) {
        throw new Error(`${key} downloads '${name}' after ${JSON.stringify(names)}`);
      }
      names.push(name);
      const png = fs.readFileSync(await download.path()).toString('base64');
      const got = await page.evaluate(async (png) => {
        const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + png)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        canvas.getContext('2d').drawImage(bitmap, 0, 0);
        return { size: [bitmap.width, bitmap.height],
                 pixels: Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data) };
      }, png);
      const shown = await pixels();
      if (got.size.join('x') !== '320x200' || got.pixels.some((v, i) => v !== shown[i])) {
        throw new Error(`${key}: the PNG (${got.size.join('x')}) is not the picture on screen`);
      }
      const off = differences(got.pixels, reference('purple.raw'), 1);
      if (off.bad > 0) throw new Error(`${key}: the PNG differs from the headless picture`);
    }
    await sleep(500);
    page.off('console', listen);
    if (said.length > 0) throw new Error('the capture keys logged: ' + said.join(' | '));

    // The query string is the command tail: ?1 switches to a random pattern every second,
    // so a picture left standing by an unlisted key does not stand for long.
    await page.goto(url + '?1');
    await expectPicture(title, 0, 'the title of index.html?1', 10);
    await page.keyboard.press('Space');
    await page.keyboard.press('x');
    await sleep(300);
    const standing = await pixels();
    await waitFor(async () => (await pixels()).some((v, i) => v !== standing[i]),
                  'index.html?1 does not switch patterns by itself', 10);

    // The query's options go through the command line's table: --pattern F presses F after
    // the first key, so F's frames stand once it has finished and taken the x.
    await page.goto(url + '?--pattern+F');
    await expectPicture(title, 0, 'the title of index.html?--pattern+F', 10);
    await page.keyboard.press('Space');
    await sleep(300);
    await page.keyboard.press('x');
    await expectPicture(frames, 1, 'the frames of index.html?--pattern+F', 60);
    // A query the table refuses is the table's own message, on the page.
    for (const [query, message] of [
      ['--speed=0', "zandrel: --speed needs a number from 0.1 to 100, not '0'\n"],
      ['--record+x.gif', 'zandrel: --record cannot be used on the page\n'],
    ]) {
      await page.goto(url + '?' + query);
      await waitFor(async () => (await text()) === message,
                    `index.html?${query} does not say ${JSON.stringify(message)}`, 10);
    }

    // After a stop key or P every pattern starts, with the keys pressed and with keys held
    // (down, 90 ms, up); Q leads to the farewell. The rows one after another, their keys
    // 0.2 s apart, each pattern moving before the next key; a restart between the two ways.
    const rows = ['vxh', 'cxb', 'hxv', 'exh', 'bxh', 'cphvb', 'hpv', 'eph', 'cxe', 'cxs', 'cxq'];
    // A hash of the picture, taken in the page: a whole picture is slow to bring out.
    const picture = () => page.evaluate(() => {
      if (ZW.image === null) return 0;
      const data = ZW.image.data;
      let hash = 0;
      for (let i = 0; i < data.length; i++) hash = (Math.imul(hash, 31) + data[i]) | 0;
      return hash;
    });
    await page.goto(url);
    await expectPicture(title, 0, 'the title before the rows', 10);
    const titleHash = await picture();
    for (const held of [false, true]) {
      await page.keyboard.press('Space');
      for (const row of rows) {
        const what = `${row}${held ? ', held' : ''}`;
        for (const key of row) {
          if (held) {
            await page.keyboard.down(key);
            await sleep(90);
            await page.keyboard.up(key);
          } else {
            await page.keyboard.press(key);
          }
          await sleep(200);
          if (!'hvbcse'.includes(key)) continue;
          for (let change = 0; change < 2; change++) {
            const before = await picture();
            await waitFor(async () => (await picture()) !== before,
                          `${what}: ${key.toUpperCase()} does not move`, 5);
          }
        }
        if (row.endsWith('s')) {
          // S takes no key until its run is done (about 6 s); then x leaves its picture.
          await page.keyboard.press('x');
          let last = await picture(), since = Date.now();
          await waitFor(async () => {
            const now = await picture();
            if (now !== last) [last, since] = [now, Date.now()];
            return Date.now() - since > 1000;
          }, `${what}: S does not finish its run and take x`, 20);
        }
      }
      await page.keyboard.press('Space');  // ends the farewell of the last row's Q
      await waitFor(async () => (await text()) === 'Goodbye...\n',
                    `${rows[rows.length - 1]}${held ? ', held' : ''}: no Goodbye...`, 5);
      await page.keyboard.press('Enter');  // a new run
      await waitFor(async () => (await picture()) === titleHash, 'no title after a restart', 10);
    }

    // Without a keyboard a tap is the next pattern: the first leaves the title.
    const touch = await browser.newContext({ hasTouch: true, viewport: { width: 800, height: 600 } });
    page = await touch.newPage();
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);
    await expectPicture(title, 0, 'the title on a touch screen', 10);
    await page.touchscreen.tap(400, 300);
    await waitFor(async () => differences(await pixels(), title, 0).bad > 0,
                  'a tap does not leave the title', 5);

    // Even pixels: at two page sizes and a device pixel ratio of 1.25, while H draws its
    // columns of stepping colours, every picture column told apart from both neighbours is 3
    // or 4 device pixels of its one colour on the screen, with at most one mixed device column
    // between two columns, and the canvas lies on whole device pixels. The second size comes
    // by a resize, which must choose the multiple anew.
    const even = await browser.newContext({ viewport: { width: 1280, height: 800 },
                                            deviceScaleFactor: 1.25 });
    page = await even.newPage();
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);
    await expectPicture(title, 0, 'the title at 1280x800 and 1.25', 10);
    await page.keyboard.press('Space');
    for (const size of [{ width: 1280, height: 800 }, { width: 1024, height: 768 }]) {
      const what = `${size.width}x${size.height} at 1.25`;
      await page.setViewportSize(size);
      await sleep(1500);
      const row = () => page.evaluate(() => Array.from(ZW.image.data.subarray(100 * 1280, 101 * 1280)));
      const before = await row();
      const shot = (await page.screenshot()).toString('base64');
      const after = await row();
      const f = await page.evaluate(async (png) => {
        const box = document.getElementById('screen').getBoundingClientRect();
        const ratio = window.devicePixelRatio;
        const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + png)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const b = [box.left, box.top, box.width, box.height].map((v) => v * ratio);
        const y = Math.round(b[1]) + Math.floor(100.5 * b[3] / 200);
        return { box: b, shot: [bitmap.width, bitmap.height],
                 row: Array.from(context.getImageData(0, y, bitmap.width, 1).data) };
      }, shot);
      // Layout keeps 1/64 of a CSS pixel, and painting snaps to the nearest device pixel.
      const whole = (v) => Math.abs(v - Math.round(v)) < 1 / 32;
      if (!f.box.every(whole)) throw new Error(`${what}: the canvas is shown at ${f.box}`);
      const [left, , width] = f.box.map(Math.round);
      const same = (a, i, b, j) =>
        a[4 * i] === b[4 * j] && a[4 * i + 1] === b[4 * j + 1] && a[4 * i + 2] === b[4 * j + 2];
      const scale = width / 320;
      const first = new Array(320).fill(-1), last = new Array(320).fill(-1);
      for (let x = 0; x < width; x++) {
        const k = Math.min(319, Math.floor((x + 0.5) / scale));
        for (const c of [k, k - 1, k + 1]) {
          if (c < 0 || c > 319 || !same(f.row, left + x, after, c)) continue;
          if (first[c] < 0) first[c] = x;
          last[c] = x;
          break;
        }
      }
      // Columns that H changed while the screen was taken are left out, with their neighbours.
      const steady = (k) => [k - 1, k, k + 1].every((c) => same(before, c, after, c));
      let checked = 0;
      const widths = new Set();
      for (let k = 1; k < 319; k++) {
        if (!steady(k) || same(after, k, after, k - 1) || same(after, k, after, k + 1)) continue;
        const columns = last[k] - first[k] + 1;
        const mixed = first[k + 1] - last[k] - 1;
        if (first[k] < 0 || columns < 3 || columns > 4 || (first[k + 1] >= 0 && mixed > 1)) {
          throw new Error(`${what}: picture column ${k} is ${columns} device pixels of its ` +
                          `colour (${first[k]} to ${last[k]}), then ${mixed} mixed; ` +
                          `the screen is ${f.shot}, the canvas at ${f.box}`);
        }
        widths.add(columns);
        checked++;
      }
      if (checked < 200) {
        const moved = [...Array(320).keys()].filter((k) => !same(before, k, after, k)).length;
        throw new Error(`${what}: only ${checked} columns told apart in row 100 (${moved} changed ` +
                        'while the screen was taken)');
      }
      console.log(`${what}: ${checked} columns ${[...widths].join(' or ')} device pixels wide`);
    }
    await even.close();

    if (errors.length > 0) throw new Error('console errors: ' + errors.join(' | '));
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
EOF
node "$work/page.js" "$modules" "$url" "$work" >"$work/page.txt" 2>&1 ||
    fail "the page in chromium: $(cat "$work/page.txt")"

grep "device pixels wide" "$work/page.txt"
echo "web test passed"
