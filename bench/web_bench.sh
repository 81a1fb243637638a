#!/usr/bin/env bash
# The web page in headless chromium (Debian's, driven by playwright-core): the weight of its
# three files, the time from navigation to the first title frame, and the page's CPU (the
# main thread's CPU time from the DevTools protocol's Performance metrics) while the title
# waits for a key and while each pattern runs, beside an empty page and a bare page that puts
# a whole 320x200 frame on a canvas every animation frame, of the same origin in the same
# browser, in rounds that take turns (min and median over the rounds); and the whole browser's
# CPU (its page and compositor processes) beside the same bare page with its canvas scaled by
# CSS to the box the page shows its picture in. With --before-site, an
# older build's page takes its turns in the same rounds too, in a table of its own beside
# today's.
#
#   bench/web_bench.sh BUILD_DIR [--before-site SITE_DIR --before-label TEXT] [--results FILE]
#
# Builds the page into BUILD_DIR/web and keeps playwright-core in BUILD_DIR/web-node.
set -euo pipefail

build=$1
shift
source "$(dirname "$0")/../scripts/common.sh"
zandrel_need_packages "${ZANDREL_WEB_PACKAGES[@]}" "${ZANDREL_WEB_TEST_PACKAGES[@]}"
source "$(dirname "$0")/lib.sh"
bench_options "$@"

echo "web: the page in headless chromium, beside an empty page" >&2
zandrel_web_build "$build/web"
zandrel_playwright "$build/web-node"
site="$build/web/site"

# Both pages from one server, each in a folder of its own.
served="$bench_work/served"
mkdir -p "$served"
ln -s "$(realpath "$site")" "$served/now"
[ -n "$before_site" ] && ln -s "$(realpath "$before_site")" "$served/before"
start_site_server "$served"
url=${site_url}now/
before_url=""
[ -n "$before_site" ] && before_url=${site_url}before/

cat >"$bench_work/web.js" <<'EOF'
const [modules, url, beforeUrl] = process.argv.slice(2);
const { chromium } = require(modules + '/playwright-core');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
const empty = url + 'empty-page.html';
const bare = url + 'bare-page.html';
const bareScaled = url + 'bare-scaled-page.html';
// The least a page that shows a changing 320x200 picture does: a whole frame put on the
// canvas every animation frame, one pixel of it changed.
const barePage = `<!DOCTYPE html><title>bare</title><canvas id="c" width="320" height="200"></canvas>
<script>
const context = document.getElementById('c').getContext('2d', { alpha: false });
const image = new ImageData(320, 200);
let n = 0;
function frame() {
  image.data[(n++ % 64000) * 4] ^= 0xff;
  context.putImageData(image, 0, 0);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script>`;
// The same, its canvas scaled by CSS to the page's 4:3 box (as large as the page allows, in
// its middle): the least a browser does to show a changing picture at that size.
const bareScaledPage = barePage.replace('<canvas id="c"', `<style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: absolute; image-rendering: pixelated; }
</style><canvas id="c"`).replace('let n = 0;', `let n = 0;
function fit() {
  const c = document.getElementById('c');
  const w = Math.min(innerWidth, innerHeight * 4 / 3), h = Math.min(innerHeight, innerWidth * 3 / 4);
  c.style.width = w + 'px';
  c.style.height = h + 'px';
  c.style.left = (innerWidth - w) / 2 + 'px';
  c.style.top = (innerHeight - h) / 2 + 'px';
}
fit();`);

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
                                          args: ['--no-sandbox'] });
  async function open(context, address) {
    const page = await context.newPage();
    // The empty page: same origin, same process model, nothing in it.
    await page.route(empty, (route) => route.fulfill({
      contentType: 'text/html', body: '<!DOCTYPE html><title>empty</title>' }));
    await page.route(bare, (route) => route.fulfill({ contentType: 'text/html', body: barePage }));
    await page.route(bareScaled, (route) => route.fulfill({ contentType: 'text/html',
                                                            body: bareScaledPage }));
    await page.goto(address);
    return page;
  }

  // Navigation to the first title frame, each load in a fresh context (nothing cached), the
  // older page's loads taking turns with today's.
  const first = [];
  const beforeFirst = [];
  async function firstFrame(address) {
    const context = await browser.newContext();
    const page = await open(context, address);
    await page.waitForFunction(() => typeof ZW !== 'undefined' && ZW.firstPresentMs !== undefined,
                               null, { timeout: 10000 });
    const ms = await page.evaluate(() => ZW.firstPresentMs);
    await context.close();
    return ms;
  }
  for (let i = 0; i < 5; i++) {
    first.push(await firstFrame(url));
    if (beforeUrl) beforeFirst.push(await firstFrame(beforeUrl));
  }

  // The CPU time of the browser's page (renderer) and compositor (GPU) processes, which the
  // page's worker and the smoothing of its picture take; the main thread is one of them.
  const browserSession = await browser.newBrowserCDPSession();
  async function processes() {
    let total = 0;
    for (const p of (await browserSession.send('SystemInfo.getProcessInfo')).processInfo) {
      if (p.type === 'renderer' || p.type === 'GPU') total += p.cpuTime;
    }
    return total;
  }

  // Main-thread CPU per second of wall time over a window, after the page has settled, and
  // the browser's as above.
  async function cpu(address, keys) {
    const context = await browser.newContext();
    const page = await open(context, address);
    // Keys only once the program shows its title: earlier, no listener would hear them.
    if (address === url || address === beforeUrl) {
      await page.waitForFunction(() => typeof ZW !== 'undefined' && ZW.firstPresentMs !== undefined,
                                 null, { timeout: 10000 });
    }
    await sleep(1500);
    for (const key of keys) await page.keyboard.press(key);
    await sleep(1500);
    const session = await context.newCDPSession(page);
    await session.send('Performance.enable');
    const metrics = async () => Object.fromEntries(
      (await session.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const pa = await processes();
    const a = await metrics();
    await sleep(8000);
    const b = await metrics();
    const pb = await processes();
    await context.close();
    const seconds = b.Timestamp - a.Timestamp;
    return { main: (b.ThreadTime - a.ThreadTime) / seconds, browser: (pb - pa) / seconds };
  }
  const patterns = ['H', 'V', 'B', 'S', 'C', 'E', 'F', 'A'];
  const rounds = { empty: [], waiting: [], bare: [], bare_scaled: [] };
  for (const p of patterns) rounds['pattern_' + p] = [];
  if (beforeUrl) {
    rounds.before_waiting = [];
    for (const p of patterns) rounds['before_pattern_' + p] = [];
  }
  for (let i = 0; i < 3; i++) {
    rounds.empty.push(await cpu(empty, []));
    rounds.waiting.push(await cpu(url, []));
    if (beforeUrl) rounds.before_waiting.push(await cpu(beforeUrl, []));
    rounds.bare.push(await cpu(bare, []));
    rounds.bare_scaled.push(await cpu(bareScaled, []));
    for (const p of patterns) {
      const keys = ['Space', p.toLowerCase()];
      rounds['pattern_' + p].push(await cpu(url, keys));
      if (beforeUrl) rounds['before_pattern_' + p].push(await cpu(beforeUrl, keys));
    }
  }
  await browser.close();
  console.log('first_ms=' + median(first).toFixed(0));
  if (beforeUrl) {
    console.log('before_first_ms=' + median(beforeFirst).toFixed(0));
    // After over before: the median over the rounds of the ratio within each round.
    for (const k of ['waiting', ...patterns.map((p) => 'pattern_' + p)]) {
      const ratios = rounds[k].map((v, i) => v.main / rounds['before_' + k][i].main);
      console.log(k + '_after_before=' + median(ratios).toFixed(3));
    }
  }
  for (const k of Object.keys(rounds)) {
    const ms = rounds[k].map((v) => v.main * 1000);
    console.log(k + '_cpu_ms=' + median(ms).toFixed(3));
    console.log(k + '_cpu_min_ms=' + Math.min(...ms).toFixed(3));
    console.log(k + '_browser_ms=' + median(rounds[k].map((v) => v.browser * 1000)).toFixed(1));
    console.log(k + '_browser_min_ms=' + Math.min(...rounds[k].map((v) => v.browser * 1000)).toFixed(1));
    if (k.startsWith('pattern_')) {
      // Against the scaled bare page, within each round.
      const ratios = rounds[k].map((v, i) => v.browser / rounds.bare_scaled[i].browser);
      console.log(k + '_browser_over_scaled=' + median(ratios).toFixed(3));
    }
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
EOF
node "$bench_work/web.js" "$build/web-node/node_modules" "$url" ${before_url:+"$before_url"} >"$bench_work/web.out" \
    2>"$bench_work/web.err" || bench_note "the page run failed: $(head -c 300 "$bench_work/web.err")"
value() {
    local v
    v=$(sed -n "s/^$1=//p" "$bench_work/web.out" | head -n 1)
    echo "${v:-n/a}"
}

weight_of() { cat "$1/index.html" "$1/zandrel.js" "$1/zandrel.wasm" 2>/dev/null | wc -c; }
weight=$(weight_of "$site")
weight_kb=$(bench_calc "sprintf(\"%.0f\", $weight / 1024)")
bench_row "page weight (index.html, zandrel.js, zandrel.wasm)" "$weight_kb KB" \
    "$(wc -c <"$site/zandrel.wasm" | awk '{ printf "%.0f", $1 / 1024 }') KB of it wasm" \
    "$weight_kb" 500 " KB"
first=$(value first_ms)
bench_row "navigation to the first title frame (median of 5, nothing cached)" "$first ms" "-" \
    "$first" 1000 " ms"
empty_cpu=$(value empty_cpu_ms)
waiting_cpu=$(value waiting_cpu_ms)
bare_cpu=$(value bare_cpu_ms)
bench_row "page CPU while the title waits for a key" "$waiting_cpu ms/s (min $(value \
waiting_cpu_min_ms))" "$empty_cpu ms/s (min $(value empty_cpu_min_ms); an empty page)" \
    "$(bench_ratio "$waiting_cpu" "$empty_cpu")" 1.1
for p in H V B S C E F A; do
    v=$(value "pattern_${p}_cpu_ms")
    bench_row "page CPU while pattern $p runs" "$v ms/s (min $(value "pattern_${p}_cpu_min_ms"))" \
        "$bare_cpu ms/s (min $(value bare_cpu_min_ms); a bare page, a whole frame every \
animation frame)" "$(bench_ratio "$v" "$bare_cpu")" 1.1
done
bench_note "CPU is the main thread's CPU time (DevTools Performance metric ThreadTime) over \
8 s, the median of 3 rounds that take turns: the empty page, the waiting title, the bare page, \
each pattern"
scaled_cpu=$(value bare_scaled_browser_ms)
for p in H V B S C E F A; do
    bench_row "browser CPU while pattern $p runs, page and compositor processes" \
        "$(value "pattern_${p}_browser_ms") ms/s (min $(value "pattern_${p}_browser_min_ms"))" \
        "$scaled_cpu ms/s (min $(value bare_scaled_browser_min_ms); the bare page, its canvas \
scaled by CSS to the same box)" "$(value "pattern_${p}_browser_over_scaled")" 1.5
done
browser="the empty page $(value empty_browser_ms), the waiting title $(value waiting_browser_ms), \
the bare page $(value bare_browser_ms), scaled by CSS $scaled_cpu"
bench_note "The browser's CPU over the same 8 s, its page (renderer) and compositor (GPU) \
processes together, ms/s, median of the rounds: $browser; each pattern's ratio is taken within \
each round. The page's even pixels cost there: a worker draws them into a canvas of a whole \
multiple of the picture, which the browser copies whole each frame that changes it and smooths \
down to the page"

bench_table "Web page" "$results"

[ -n "$before_site" ] || exit 0
before_weight=$(weight_of "$before_site")
bench_side_row "page weight (index.html, zandrel.js, zandrel.wasm)" \
    "$(bench_calc "sprintf(\"%.0f\", $before_weight / 1024)") KB" "$weight_kb KB" \
    "$(bench_ratio "$weight" "$before_weight")"
bench_side_row "navigation to the first title frame (median of 5)" "$(value before_first_ms) ms" \
    "$first ms" "$(bench_ratio "$first" "$(value before_first_ms)")"
bench_side_row "page CPU while the title waits, main thread" \
    "$(value before_waiting_cpu_ms) ms/s (min $(value before_waiting_cpu_min_ms))" \
    "$waiting_cpu ms/s (min $(value waiting_cpu_min_ms))" "$(value waiting_after_before)"
for p in H V B S C E F A; do
    old_cpu=$(value "before_pattern_${p}_cpu_ms")
    new_cpu=$(value "pattern_${p}_cpu_ms")
    bench_side_row "page CPU while pattern $p runs, main thread" \
        "$old_cpu ms/s ($(bench_ratio "$old_cpu" "$bare_cpu")x the bare page)" \
        "$new_cpu ms/s ($(bench_ratio "$new_cpu" "$bare_cpu")x the bare page)" \
        "$(value "pattern_${p}_after_before")"
done
browser="the waiting title $(value before_waiting_browser_ms) / $(value waiting_browser_ms)"
for p in H V B S C E F A; do
    browser+=", $p $(value "before_pattern_${p}_browser_ms") / $(value "pattern_${p}_browser_ms")"
done
bench_side_note "before is $before_label, after is this build; both pages from the same server \
in the same browser, taking turns in the same 3 rounds as the figures above; after / before is \
the median over the rounds of the ratio within each round"
bench_side_note "The browser's CPU, its page and compositor processes, ms/s, before / after, with \
no goal: $browser"
bench_side_table "Before ($before_label) and after, side by side: web page" "$results"
