#!/usr/bin/env node
// The web page in headless Chromium: builds the site into a temporary folder,
// serves it on 127.0.0.1 (an ephemeral port), and drives the page with real key
// events through the DevTools protocol: the chord opens the window (its 16
// swatches in the standard colours), five Right arrows make colour 0 red 5 on
// the whole screen, Enter closes the window and keeps it, the page's button
// opens it again, KOVA AMBER.PAL typed at the prompt sets the sample
// palette's colours; no request leaves 127.0.0.1 and none fails.
// Usage: page.js SOURCE_DIR BUILD_DIR [--screenshot FILE]
// Exit 0 passed, 1 failed (saying what was seen), 77 skipped (the reason printed).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const SKIP = 77;
const [src, build] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const shotAt = process.argv.indexOf('--screenshot');
const screenshotFile = shotAt > 0 ? path.resolve(process.argv[shotAt + 1]) : null;

function skip(reason) {
  console.log(`skipped: ${reason}`);
  process.exit(SKIP);
}
function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  return null;
}
const chromium = findChromium();
if (!chromium) skip('Chromium is not installed (Debian package chromium)');
if (!fs.existsSync(path.join(src, 'web/node_modules/js-dos/package.json'))) {
  skip('npm js-dos is not installed in web/ (scripts/setup installs it)');
}
let puppeteer;
try {
  puppeteer = require(path.join(src, 'web/node_modules/puppeteer-core'));
} catch (e) {
  skip('npm puppeteer-core is not installed in web/ (scripts/setup installs it)');
}

const started = Date.now();
function seconds() {
  return ((Date.now() - started) / 1000).toFixed(1);
}

// Polls fn (async) every 100 ms until it gives a truthy value; on the deadline
// throws, naming what it waited for and what it saw last.
async function waitFor(fn, { seconds: limit, what, show = (v) => JSON.stringify(v) }) {
  const deadline = Date.now() + limit * 1000;
  let last;
  for (;;) {
    last = await fn();
    if (last && last.ok !== false) return last;
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${limit} s waiting for ${what}; last seen: ${show(last)}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// ---- the site, built as scripts/web builds it
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `kova-web-${process.pid}-`));
function buildSite() {
  const env = { ...process.env };
  if (!env.SOURCE_DATE_EPOCH) {
    env.SOURCE_DATE_EPOCH = execFileSync('git', ['-C', src, 'log', '-1', '--format=%ct']).toString().trim();
  }
  const rel = path.join(tmp, 'release');
  const site = path.join(tmp, 'web');
  execFileSync(path.join(src, 'release/pack.sh'), [path.join(build, 'KOVA.COM'), src, rel], { env, stdio: 'pipe' });
  execFileSync(path.join(src, 'web/build.sh'), [path.join(build, 'KOVA.COM'), src, rel, site], { stdio: 'pipe' });
  return site;
}

// ---- what the screen shows, from the emulator's own frame
// 80x25 cells (8 or 9 pixels wide, by the machine), counted from 0 here: the
// window covers rows 7 to 15 and columns 29 to 69; its row 9 holds the 16
// swatches, two cells each from column 33.
async function frame(page) {
  return page.evaluate(async () => {
    const ci = window.kova.ci;
    const img = await ci.screenshot();
    const px = (x, y) => {
      const i = (y * img.width + x) * 4;
      return [img.data[i], img.data[i + 1], img.data[i + 2]];
    };
    const cw = img.width / 80;
    const ch = img.height / 25;
    const swatches = [];
    for (let c = 0; c < 16; c++) swatches.push(px((34 + 2 * c) * cw, 9 * ch + ch / 2));
    // The window's area, every pixel.
    const area = [];
    for (let y = 7 * ch; y < 16 * ch; y++) for (let x = 29 * cw; x < 70 * cw; x++) area.push(px(x, y).join(','));
    let lit = 0;
    for (let i = 0; i < img.data.length; i += 4) if (img.data[i] || img.data[i + 1] || img.data[i + 2]) lit++;
    return { lit, width: img.width, height: img.height, corner: px(img.width - 2, img.height - 2), swatches, area };
  });
}
const STANDARD = [
  [0, 0, 0], [0, 0, 42], [0, 42, 0], [0, 42, 42], [42, 0, 0], [42, 0, 42], [42, 21, 0], [42, 42, 42],
  [21, 21, 21], [21, 21, 63], [21, 63, 21], [21, 63, 63], [63, 21, 21], [63, 21, 63], [63, 63, 21], [63, 63, 63],
];
const six = (rgb) => rgb.map((v) => Math.round((v * 63) / 255));
const same = (a, b) => a.every((v, i) => v === b[i]);
function describe(f) {
  if (!f || !f.swatches) return String(f);
  return `${f.lit} lit, ${f.width}x${f.height}, corner ${six(f.corner)}, swatches ${f.swatches.map((s) => six(s).join(' ')).join(' | ')}`;
}
const windowOpen = (f) => f.swatches.every((s, i) => same(six(s), STANDARD[i]) || (i === 0 && same(six(s), [5, 0, 0])));

// ---- real key events through the DevTools protocol
const KEYS = {
  Control: { key: 'Control', code: 'ControlLeft', windowsVirtualKeyCode: 17, location: 1 },
  ShiftRight: { key: 'Shift', code: 'ShiftRight', windowsVirtualKeyCode: 16, location: 2 },
  P: { key: 'P', code: 'KeyP', windowsVirtualKeyCode: 80, location: 0 },
  ArrowRight: { key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39, location: 0 },
  Escape: { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27, location: 0 },
  Enter: { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, location: 0, text: '\r' },
};
async function key(cdp, name, type, modifiers = 0) {
  const k = KEYS[name];
  const ev = { type, modifiers, key: k.key, code: k.code, windowsVirtualKeyCode: k.windowsVirtualKeyCode,
    nativeVirtualKeyCode: k.windowsVirtualKeyCode, location: k.location };
  if (type === 'keyDown' && k.text) ev.text = k.text;
  await cdp.send('Input.dispatchKeyEvent', ev);
}
async function press(cdp, name) {
  await key(cdp, name, 'keyDown');
  await new Promise((r) => setTimeout(r, 30));
  await key(cdp, name, 'keyUp');
  await new Promise((r) => setTimeout(r, 30));
}
// Text at the prompt: letters, digits, blank, full stop, Enter as \r.
async function type(cdp, text) {
  for (const c of text) {
    let k;
    if (/[A-Z]/.test(c)) k = { key: c.toLowerCase(), code: `Key${c}`, windowsVirtualKeyCode: c.charCodeAt(0), text: c.toLowerCase() };
    else if (/[0-9]/.test(c)) k = { key: c, code: `Digit${c}`, windowsVirtualKeyCode: c.charCodeAt(0), text: c };
    else if (c === ' ') k = { key: ' ', code: 'Space', windowsVirtualKeyCode: 32, text: ' ' };
    else if (c === '.') k = { key: '.', code: 'Period', windowsVirtualKeyCode: 190, text: '.' };
    else if (c === '\r') k = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' };
    else throw new Error(`no key types ${JSON.stringify(c)}`);
    const ev = { ...k, nativeVirtualKeyCode: k.windowsVirtualKeyCode, location: 0 };
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...ev });
    await new Promise((r) => setTimeout(r, 20));
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...ev, text: undefined });
    await new Promise((r) => setTimeout(r, 20));
  }
}
// The 16 colours of a palette file: R G B lines, ";" comments.
function paletteFile(file) {
  return fs.readFileSync(file, 'latin1').split(/\r?\n/).map((l) => l.replace(/;.*/, '').trim()).filter((l) => l)
    .map((l) => l.split(/\s+/).map(Number));
}

async function chord(cdp) {
  // modifiers: Ctrl 2, Shift 8
  await key(cdp, 'Control', 'keyDown', 2);
  await key(cdp, 'ShiftRight', 'keyDown', 10);
  await key(cdp, 'P', 'keyDown', 10);
  await new Promise((r) => setTimeout(r, 60));
  await key(cdp, 'P', 'keyUp', 10);
  await key(cdp, 'ShiftRight', 'keyUp', 2);
  await key(cdp, 'Control', 'keyUp', 0);
}

async function main() {
  const site = buildSite();
  const server = await require(path.join(src, 'web/serve.js'))(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    defaultViewport: { width: 860, height: 1000 } });
  const outside = [];
  const failed = [];
  let page;
  try {
    page = await browser.newPage();
    const cdp = await page.createCDPSession();
    // Every request the page makes: to 127.0.0.1 it goes on, anywhere else it is refused.
    await cdp.send('Fetch.enable', { patterns: [{ urlPattern: '*' }] });
    cdp.on('Fetch.requestPaused', (e) => {
      if (e.request.url.startsWith(origin + '/')) {
        cdp.send('Fetch.continueRequest', { requestId: e.requestId }).catch(() => {});
      } else {
        outside.push(e.request.url);
        cdp.send('Fetch.failRequest', { requestId: e.requestId, errorReason: 'BlockedByClient' }).catch(() => {});
      }
    });
    await cdp.send('Network.enable');
    cdp.on('Network.webSocketCreated', (e) => outside.push(e.url));
    page.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`); });
    page.on('pageerror', (e) => failed.push(`page error: ${e.message}`));

    await page.goto(origin + '/', { waitUntil: 'load', timeout: 10000 });
    // The prompt: KOVA has been started and the next autoexec line has run.
    await waitFor(() => page.evaluate(async () => {
      const ci = window.kova && window.kova.ci;
      if (!ci) return { ok: false, ci: 'not ready' };
      const tree = await ci.fsTree();
      const names = (tree.nodes || []).map((n) => n.name);
      return names.includes('READY.TXT') ? { at: performance.now(), names } : { ok: false, names };
    }), { seconds: 12, what: 'the DOS prompt after KOVA (READY.TXT on C:)' }).then((r) => {
      console.log(`page load -> DOS prompt with KOVA loaded: ${(r.at / 1000).toFixed(2)} s`);
    });
    // The prompt's last lines may still scroll the screen: the window's area
    // unchanged over 300 ms.
    const seen = [];
    const before = await waitFor(async () => {
      const f = await frame(page);
      seen.push(f.area.join(' '));
      return seen.length >= 4 && seen.slice(-4).every((a) => a === seen[seen.length - 1]) ? f : { ok: false, f };
    }, { seconds: 3, what: 'the screen at the prompt to settle', show: (v) => describe(v.f) });
    if (!same(six(before.corner), [0, 0, 0])) throw new Error(`colour 0 is not black at the prompt: ${describe(before)}`);

    await page.focus('#dos');
    await page.click('#dos');
    const chordAt = await page.evaluate(() => performance.now());
    await chord(cdp);
    const open = await waitFor(() => frame(page).then((f) => (windowOpen(f) ? f : { ok: false, f })),
      { seconds: 4, what: 'the window (16 swatches in the standard colours) after the chord', show: (v) => describe(v.f) });
    const openAt = await page.evaluate(() => performance.now());
    console.log(`chord -> window on screen: at most ${((openAt - chordAt) / 1000).toFixed(2)} s`);
    if (screenshotFile) {
      await page.screenshot({ path: screenshotFile, fullPage: true });
      console.log(`screenshot: ${screenshotFile}`);
    }
    if (!same(six(open.corner), [0, 0, 0])) throw new Error(`colour 0 changed on opening: ${describe(open)}`);

    for (let i = 0; i < 5; i++) await press(cdp, 'ArrowRight');
    await waitFor(() => frame(page).then((f) => (same(six(f.corner), [5, 0, 0]) && same(six(f.swatches[0]), [5, 0, 0]) ? f : { ok: false, f })),
      { seconds: 3, what: 'colour 0 red 5 (on the screen and its swatch) after five Right arrows', show: (v) => describe(v.f) });

    await press(cdp, 'Enter');
    // Closed: the area shows what it showed before the chord, colour 0 now red 5.
    const black = [0, 0, 0].join(',');
    const red5 = (await frame(page)).corner.join(',');
    const expected = before.area.map((p) => (p === black ? red5 : p));
    const closed = await waitFor(() => frame(page).then((f) => {
      const wrong = f.area.filter((p, i) => p !== expected[i]).length;
      return wrong === 0 ? f : { ok: false, wrong, f };
    }), { seconds: 3, what: 'the window closed and the screen as before under it', show: (v) => `${v.wrong} pixels differ; ${describe(v.f)}` });
    if (!same(six(closed.corner), [5, 0, 0])) throw new Error(`Enter did not keep red 5: ${describe(closed)}`);

    // The page's button sends the same chord.
    await page.click('#chord');
    await waitFor(() => frame(page).then((f) => (windowOpen(f) ? f : { ok: false, f })),
      { seconds: 4, what: 'the window after the page\'s chord button', show: (v) => describe(v.f) });
    await page.click('#dos');
    await press(cdp, 'Enter');
    await waitFor(() => frame(page).then((f) => (!windowOpen(f) ? f : { ok: false, f })),
      { seconds: 3, what: 'the window closed by Enter', show: (v) => describe(v.f) });

    // The sample palette on drive C:, typed at the prompt: the resident copy
    // takes its colours (colour 0 black again), and the window shows them.
    const amber = paletteFile(path.join(src, 'docs/AMBER.PAL'));
    await type(cdp, 'KOVA AMBER.PAL\r');
    await waitFor(() => frame(page).then((f) => (same(six(f.corner), amber[0]) ? f : { ok: false, f })),
      { seconds: 4, what: `colour 0 ${amber[0].join(' ')} after KOVA AMBER.PAL`, show: (v) => describe(v.f) });
    await chord(cdp);
    await waitFor(() => frame(page).then((f) => (f.swatches.every((c, i) => same(six(c), amber[i])) ? f : { ok: false, f })),
      { seconds: 4, what: `the window's swatches in the colours of AMBER.PAL (${amber.map((c) => c.join(' ')).join(' | ')})`,
        show: (v) => describe(v.f) });
    await press(cdp, 'Escape');

    if (outside.length) throw new Error(`requests left 127.0.0.1: ${outside.join(', ')}`);
    if (failed.length) throw new Error(`failed: ${failed.join(', ')}`);
    console.log(`passed in ${seconds()} s; the site is ${execFileSync('du', ['-sb', site]).toString().split('\t')[0]} bytes`);
  } catch (e) {
    // What the page showed when it failed, where the screenshot would go.
    if (screenshotFile && page) await page.screenshot({ path: screenshotFile }).catch(() => {});
    if (outside.length) e.message += `; requests that left 127.0.0.1: ${outside.join(', ')}`;
    if (failed.length) e.message += `; failed: ${failed.join(', ')}`;
    throw e;
  } finally {
    await browser.close();
    server.close();
  }
}

main().then(() => {
  fs.rmSync(tmp, { recursive: true, force: true });
  process.exit(0);
}, (e) => {
  console.log(`FAIL after ${seconds()} s: ${e.message}`);
  fs.rmSync(tmp, { recursive: true, force: true });
  process.exit(1);
});
