#!/usr/bin/env bash
# The WebAssembly build against the native one, and the web page in a real browser:
#   1. the scripted run built for node writes the tour's .raw snapshots byte for byte as the
#      native binary does;
#   2. in headless chromium, driven by playwright-core: the page loads without a console
#      error and shows the title (its magenta text, the headless picture exactly); a key
#      leaves the title and H draws a picture that changes; Q and a key leave "Goodbye..."
#      on the page and a key starts the program again; the window test's keys (a key, F,
#      then x, taken once F has finished) give the headless picture of the same keys,
#      through the same colour rule; P turns the yellow of that picture purple; the query
#      string is the command tail (?1 cycles the patterns) and its options, read by the
#      command line's own table (?--pattern+F draws F's frames after the first key; a query
#      it refuses is its message on the page); a tap leaves the title; at two
#      page sizes (the second by a resize) and a device pixel ratio of 1.25 the screen shows
#      the picture's columns even: 3 or 4 device pixels of one colour, at most one mixed
#      between.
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

# 2. The references of the page's keys, from the native scripted run: the window tests' keys,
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
