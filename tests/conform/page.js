// The page's side of the conformance driver (page.sh): Debian's chromium through
// playwright-core, answering one command a line on standard input with one line on standard
// output:
//   start QUERY   load the page afresh with that query string: "ok" once it shows a picture
//   key KEY       press one of the table's keys: "ok"
//   look FILE     the picture the page last put (its own 320x200, which the canvas shows
//                 scaled), as a binary PPM: "ok"
//   text          what the page's text screen shows, as JSON, and whether the canvas is gone:
//                 {"text": ..., "canvas": false}
// Any failure is "error: WHY". Usage: node page.js PLAYWRIGHT_MODULES URL
const [modules, url] = process.argv.slice(2);
const { chromium } = require(modules + '/playwright-core');
const fs = require('fs');
const readline = require('readline');

const keys = {
  space: 'Space', enter: 'Enter', esc: 'Escape', f1: 'F1', 'alt+enter': 'Alt+Enter',
};
// The keys of a national keyboard, where a French one has them.
const nationalKeys = { 'é': { code: 'Digit2', virtual: 0x32 } };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
                                          args: ['--no-sandbox'] });
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  const cdp = await page.context().newCDPSession(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });

  const commands = {
    async start(query) {
      await page.goto(url + (query ? '?' + query : ''));
      for (const end = Date.now() + 20000; Date.now() < end; await sleep(100)) {
        if (await page.evaluate(() => ZW.image !== null)) return 'ok';
      }
      throw new Error('the page shows no picture');
    },
    async key(key) {
      const national = nationalKeys[key];
      if (national !== undefined) {
        // Playwright's keyboard is the US one: the key comes as a French keyboard sends it.
        const event = { key, code: national.code, windowsVirtualKeyCode: national.virtual };
        await cdp.send('Input.dispatchKeyEvent',
                       { type: 'keyDown', text: key, unmodifiedText: key, ...event });
        await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
        return 'ok';
      }
      let name = keys[key];
      if (name === undefined && /^[A-Z]$/.test(key)) name = 'Shift+' + key;
      if (name === undefined && key.length === 1) name = key;
      if (name === undefined) throw new Error('no such key in the table: ' + key);
      await page.keyboard.press(name);
      return 'ok';
    },
    async look(file) {
      // As base64 text: a quarter of a million numbers cost the page's channel seconds.
      const rgb = await page.evaluate(() => {
        const d = ZW.image.data;
        const bytes = [];
        for (let i = 0; i < d.length; i += 4) bytes.push(String.fromCharCode(d[i], d[i + 1], d[i + 2]));
        return btoa(bytes.join(''));
      });
      fs.writeFileSync(file, Buffer.concat([Buffer.from('P6\n320 200\n255\n'),
                                            Buffer.from(rgb, 'base64')]));
      return 'ok';
    },
    async text() {
      return JSON.stringify(await page.evaluate(() => ({
        text: document.getElementById('text').textContent,
        canvas: getComputedStyle(document.getElementById('screen')).display !== 'none',
      })));
    },
  };

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const [command, ...words] = line.split(' ');
    let answer;
    try {
      if (commands[command] === undefined) throw new Error('no command ' + command);
      answer = await commands[command](words.join(' '));
      if (errors.length > 0) throw new Error('the page says: ' + errors.splice(0).join(' | '));
    } catch (e) {
      answer = 'error: ' + e.message.split('\n')[0];
    }
    process.stdout.write(answer + '\n');
  }
  await browser.close();
})().catch((e) => {
  process.stdout.write('error: ' + e.message.split('\n')[0] + '\n');
  process.exit(1);
});
