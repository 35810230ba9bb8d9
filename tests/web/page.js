#!/usr/bin/env node
// The web page in headless Chromium: builds the site into a temporary folder,
// serves it on 127.0.0.1 (an ephemeral port), and drives the page with real
// input events through the DevTools protocol, in one browser session:
// - DOS starts clean at the prompt with KOVA loaded (no emulator banner);
// - KOVA's window: the chord opens it (its 16 swatches in the standard
//   colours), five Right arrows make colour 0 red 5 on the whole screen, Enter
//   closes it and keeps it, the page's button opens it again;
// - the designer: one fixture of each format of the shared table imported
//   (file picker, one by drag and drop), a gallery palette, an edit with the
//   colour picker and one typed into a 0-63 field: the DAC inside DOS, dumped
//   by TDUMP.COM typed at the prompt and read from the emulator's drive,
//   holds the expected 16 colours each time; a refused file changes nothing;
// - Download gives KOVA.PAL's expected bytes; a palette saved with F2 in
//   KOVA's window, fetched back, downloads byte for byte as KOVA wrote it;
// - Tab leaves the DOS screen, buttons work by Enter and Space, nothing is
//   wider than a phone's screen; no request leaves 127.0.0.1 and none fails.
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
const F = require(path.join(src, 'web/formats.js'));
const { readTable } = require(path.join(src, 'tests/formats/table.js'));
const { parseDump } = require(path.join(src, 'tests/peers/lib/peer.js'));

const started = Date.now();
function seconds() {
  return ((Date.now() - started) / 1000).toFixed(1);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
    await sleep(100);
  }
}
function check(ok, what) {
  if (!ok) throw new Error(what);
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
const STANDARD = F.STANDARD;
const six = (rgb) => rgb.map((v) => Math.round((v * 63) / 255));
const same = (a, b) => a.every((v, i) => v === b[i]);
const show16 = (cs) => cs.map((c) => c.join(' ')).join(' | ');
function describe(f) {
  if (!f || !f.swatches) return String(f);
  return `${f.lit} lit, ${f.width}x${f.height}, corner ${six(f.corner)}, swatches ${f.swatches.map((s) => six(s).join(' ')).join(' | ')}`;
}
const windowOpen = (f, colours = STANDARD) => f.swatches.every((s, i) => same(six(s), colours[i]) || (i === 0 && same(six(s), [5, 0, 0])));

// ---- real key events through the DevTools protocol
const KEYS = {
  Control: { key: 'Control', code: 'ControlLeft', windowsVirtualKeyCode: 17, location: 1 },
  ShiftRight: { key: 'Shift', code: 'ShiftRight', windowsVirtualKeyCode: 16, location: 2 },
  P: { key: 'P', code: 'KeyP', windowsVirtualKeyCode: 80, location: 0 },
  A: { key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65, location: 0 },
  ArrowRight: { key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39, location: 0 },
  Escape: { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27, location: 0 },
  Enter: { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, location: 0, text: '\r' },
  Space: { key: ' ', code: 'Space', windowsVirtualKeyCode: 32, location: 0, text: ' ' },
  Tab: { key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9, location: 0 },
  F2: { key: 'F2', code: 'F2', windowsVirtualKeyCode: 113, location: 0 },
};
async function key(cdp, name, type, modifiers = 0) {
  const k = KEYS[name];
  const ev = { type, modifiers, key: k.key, code: k.code, windowsVirtualKeyCode: k.windowsVirtualKeyCode,
    nativeVirtualKeyCode: k.windowsVirtualKeyCode, location: k.location };
  if (type === 'keyDown' && k.text && !(modifiers & 2)) ev.text = k.text;
  await cdp.send('Input.dispatchKeyEvent', ev);
}
async function press(cdp, name, modifiers = 0) {
  await key(cdp, name, 'keyDown', modifiers);
  await sleep(30);
  await key(cdp, name, 'keyUp', modifiers);
  await sleep(30);
}
// Text: letters, digits, blank, full stop, Enter as \r.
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
    await sleep(20);
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...ev, text: undefined });
    await sleep(20);
  }
}
async function chord(cdp) {
  // modifiers: Ctrl 2, Shift 8
  await key(cdp, 'Control', 'keyDown', 2);
  await key(cdp, 'ShiftRight', 'keyDown', 10);
  await key(cdp, 'P', 'keyDown', 10);
  await sleep(60);
  await key(cdp, 'P', 'keyUp', 10);
  await key(cdp, 'ShiftRight', 'keyUp', 2);
  await key(cdp, 'Control', 'keyUp', 0);
}

// ---- the emulator's drive C:, through the page's command interface
async function driveNames(page) {
  return page.evaluate(async () => ((await window.kova.ci.fsTree()).nodes || []).map((n) => n.name));
}
async function readDrive(page, name) {
  if (!(await driveNames(page)).includes(name)) return null;
  return Buffer.from(await page.evaluate(async (n) => Array.from(await window.kova.ci.fsReadFile(n)), name));
}

// The 16 colours the DAC holds inside DOS and the screen's rows: TDUMP.COM
// typed at the prompt (keys to the DOS screen), DUMP.TXT read off drive C:.
async function dosDump(page, cdp) {
  await page.evaluate(async () => {
    if (((await window.kova.ci.fsTree()).nodes || []).some((n) => n.name === 'DUMP.TXT')) await window.kova.ci.fsDeleteFile('DUMP.TXT');
  });
  await page.focus('#dos');
  await type(cdp, 'TDUMP\r');
  return waitFor(async () => {
    const b = await readDrive(page, 'DUMP.TXT');
    if (!b) return { ok: false, file: 'none yet' };
    try {
      const d = parseDump(b);
      return d.rows.length === 25 ? d : { ok: false, rows: d.rows.length };
    } catch (e) {
      return { ok: false, file: `${b.length} bytes` };
    }
  }, { seconds: 5, what: 'DUMP.TXT of TDUMP.COM on drive C:' });
}

// Waits until the page has applied every change on the DOS screen, the first
// of them after `before` (window.kova.done).
async function applied(page, before, what) {
  return waitFor(() => page.evaluate((b) => {
    const k = window.kova;
    return k.done > b && k.done === k.queued && !k.busy ? { done: k.done } : { ok: false, queued: k.queued, done: k.done, busy: k.busy, error: k.lastError };
  }, before), { seconds: 8, what: `the page to apply ${what} on the DOS screen` });
}
const doneCount = (page) => page.evaluate(() => window.kova.done);

async function expectDac(page, cdp, colours, what) {
  const d = await dosDump(page, cdp);
  if (!d.dac.every((c, i) => same(c, colours[i]))) {
    throw new Error(`${what}: the DAC inside DOS holds ${show16(d.dac)}, not ${show16(colours)}`);
  }
  return d;
}

async function main() {
  const site = buildSite();
  const server = await require(path.join(src, 'web/serve.js'))(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    defaultViewport: { width: 1000, height: 1150 } });
  const outside = [];
  const failed = [];
  const downloads = path.join(tmp, 'downloads');
  fs.mkdirSync(downloads);
  let page;
  try {
    page = await browser.newPage();
    const cdp = await page.createCDPSession();
    // Every request the page makes: to 127.0.0.1 it goes on, anywhere else it is refused.
    await cdp.send('Fetch.enable', { patterns: [{ urlPattern: '*' }] });
    cdp.on('Fetch.requestPaused', (e) => {
      if (e.request.url.startsWith(origin + '/') || e.request.url.startsWith(`blob:${origin}/`)) {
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
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });

    await page.goto(origin + '/', { waitUntil: 'load', timeout: 10000 });
    // The prompt: KOVA has been started and the next autoexec line has run.
    await waitFor(() => page.evaluate(async () => {
      const k = window.kova;
      return k && k.readyAt ? { at: k.readyAt } : { ok: false, ci: k && k.ci ? 'ready' : 'not ready' };
    }), { seconds: 12, what: 'the DOS prompt after KOVA (READY.TXT on C:, the page ready)' }).then((r) => {
      console.log(`page load -> DOS prompt with KOVA loaded: ${(r.at / 1000).toFixed(2)} s`);
    });
    const TDUMP = fs.readFileSync(path.join(build, 'TDUMP.COM'));
    await page.evaluate(async (b) => window.kova.ci.fsWriteFile('TDUMP.COM', new Uint8Array(b)), Array.from(TDUMP));

    // A clean start: KOVA's lines and the prompt, no emulator banner.
    const start = await expectDac(page, cdp, STANDARD, 'at the start');
    const text = start.rows.map((r) => r.trimEnd()).filter((r) => r);
    check(text[0] === 'KOVA: Palette Changer, v1.03' && text.includes('KOVA loaded, press Ctrl-RightShift-P to activate.') &&
      !text.some((r) => /DOSBox|Z:\\|mount/i.test(r)), `the screen at the start: ${text.join(' / ')}`);

    // ---- KOVA's window, by the keys
    const seen = [];
    const before = await waitFor(async () => {
      const f = await frame(page);
      seen.push(f.area.join(' '));
      return seen.length >= 4 && seen.slice(-4).every((a) => a === seen[seen.length - 1]) ? f : { ok: false, f };
    }, { seconds: 3, what: 'the screen at the prompt to settle', show: (v) => describe(v.f) });
    check(same(six(before.corner), [0, 0, 0]), `colour 0 is not black at the prompt: ${describe(before)}`);

    await page.focus('#dos');
    const chordAt = await page.evaluate(() => performance.now());
    await chord(cdp);
    await waitFor(() => frame(page).then((f) => (windowOpen(f) ? f : { ok: false, f })),
      { seconds: 4, what: 'the window (16 swatches in the standard colours) after the chord', show: (v) => describe(v.f) });
    const openAt = await page.evaluate(() => performance.now());
    console.log(`chord -> window on screen: at most ${((openAt - chordAt) / 1000).toFixed(2)} s`);

    for (let i = 0; i < 5; i++) await press(cdp, 'ArrowRight');
    await waitFor(() => frame(page).then((f) => (same(six(f.corner), [5, 0, 0]) && same(six(f.swatches[0]), [5, 0, 0]) ? f : { ok: false, f })),
      { seconds: 3, what: 'colour 0 red 5 (on the screen and its swatch) after five Right arrows', show: (v) => describe(v.f) });
    await press(cdp, 'Enter');
    // Closed: the area shows what it showed before the chord, colour 0 now red 5.
    const black = [0, 0, 0].join(',');
    const red5 = (await frame(page)).corner.join(',');
    const expected = before.area.map((p) => (p === black ? red5 : p));
    await waitFor(() => frame(page).then((f) => {
      const wrong = f.area.filter((p, i) => p !== expected[i]).length;
      return wrong === 0 ? f : { ok: false, wrong, f };
    }), { seconds: 3, what: 'the window closed and the screen as before under it', show: (v) => `${v.wrong} pixels differ; ${describe(v.f)}` });

    // The page's button sends the same chord.
    await page.click('#chord');
    await waitFor(() => frame(page).then((f) => (windowOpen(f) ? f : { ok: false, f })),
      { seconds: 4, what: 'the window after the page\'s chord button', show: (v) => describe(v.f) });
    await page.focus('#dos');
    await press(cdp, 'Enter');
    await waitFor(() => frame(page).then((f) => (!windowOpen(f) ? f : { ok: false, f })),
      { seconds: 3, what: 'the window closed by Enter', show: (v) => describe(v.f) });

    // Tab leaves the DOS screen for the page's next control.
    await page.focus('#dos');
    await press(cdp, 'Tab');
    const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
    check(focused === 'chord', `Tab from the DOS screen: the focus is on ${JSON.stringify(focused)}, not the chord button`);

    // ---- imports: one good fixture of each format in the table, by the file
    // picker; the hex list by drag and drop onto the designer.
    const byFormat = new Map();
    for (const row of readTable()) if (!row.refused && row.readBy.includes('page') && !byFormat.has(row.format)) byFormat.set(row.format, row);
    check(byFormat.size === Object.keys(F.FORMATS).length, `fixtures for ${[...byFormat.keys()]}, not every format`);
    const input = await page.$('#file');
    let last;
    for (const row of byFormat.values()) {
      const n = await doneCount(page);
      if (row.format === 'hex') {
        const box = await (await page.$('#swatches')).boundingBox();
        const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        const data = { items: [], files: [row.path], dragOperationsMask: 1 };
        for (const t of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type: t, ...at, data });
      } else {
        await input.uploadFile(row.path);
      }
      await applied(page, n, row.file);
      const note = await page.$eval('#import-status', (e) => e.textContent);
      check(note.startsWith(`${path.basename(row.file)}: ${F.FORMATS[row.format]}`), `${row.file}: the page says ${JSON.stringify(note)}`);
      if (['iterm', 'wt', 'base16', 'base24', 'xresources'].includes(row.format)) {
        check(/1<->4, 3<->6, 9<->12, 11<->14/.test(note), `${row.file}: the ANSI to VGA mapping is not said: ${note}`);
      }
      await expectDac(page, cdp, row.colours, `${row.file} imported`);
      last = row;
    }
    console.log(`imported ${[...byFormat.values()].map((r) => r.file).join(', ')}: each in the DAC inside DOS (${seconds()} s)`);
    if (screenshotFile) {
      // The picture of the README: the last scheme imported, KOVA's window open over it.
      await page.focus('#dos');
      await chord(cdp);
      await waitFor(() => frame(page).then((f) => (windowOpen(f, last.colours) ? f : { ok: false, f })),
        { seconds: 4, what: `the window in the colours of ${last.file}`, show: (v) => describe(v.f) });
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: screenshotFile });
      console.log(`screenshot: ${screenshotFile}`);
      await press(cdp, 'Escape');
      await waitFor(() => frame(page).then((f) => (!windowOpen(f, last.colours) ? f : { ok: false, f })),
        { seconds: 3, what: 'the window closed by Esc', show: (v) => describe(v.f) });
    }

    // Download: KOVA's own format with CRLF, the colours of the last import.
    await page.focus('#download');
    await press(cdp, 'Enter');
    const want = Buffer.from(F.write({ colours: last.colours, blink: true, border: 0 }, { title: `KOVA palette from ${path.basename(last.file)}` }));
    const got = await waitFor(() => {
      const p = path.join(downloads, 'KOVA.PAL');
      return fs.existsSync(p) && fs.statSync(p).size === want.length ? fs.readFileSync(p) : { ok: false };
    }, { seconds: 5, what: 'KOVA.PAL downloaded' });
    check(got.equals(want), `Download gave ${JSON.stringify(got.toString('latin1'))}, not ${JSON.stringify(want.toString('latin1'))}`);
    fs.unlinkSync(path.join(downloads, 'KOVA.PAL'));

    // A refused file: the page names the line, nothing goes to DOS.
    const refusedRow = readTable().find((r) => r.file === 'own/V64.PAL');
    const n0 = await doneCount(page);
    await input.uploadFile(refusedRow.path);
    const refusal = `V64.PAL ${refusedRow.refused}`;
    await waitFor(() => page.$eval('#import-status', (e, want) => (e.textContent === want ? want : { ok: false, text: e.textContent }), refusal),
      { seconds: 3, what: 'the refusal of V64.PAL on the page' });
    await sleep(500);
    check((await doneCount(page)) === n0, 'a refused file was applied');

    // The gallery, by Space on its button: AMBER.PAL of the release.
    const amber = F.read(fs.readFileSync(path.join(src, 'docs/AMBER.PAL'))).colours;
    let n = await doneCount(page);
    await page.focus('button[data-file="AMBER.PAL"]');
    await press(cdp, 'Space');
    await applied(page, n, 'AMBER.PAL of the gallery');
    await expectDac(page, cdp, amber, 'AMBER.PAL from the gallery');

    // An edit with the colour picker of colour 0 reaches the DOS screen: its
    // background. The picker's own dialogue is the browser's: its value is set
    // and its input event sent as the dialogue does.
    n = await doneCount(page);
    await page.$eval('#colour-0', (e) => {
      e.value = '#204080';
      e.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await applied(page, n, 'the picker\'s colour 0');
    const picked = [F.to6(0x20), F.to6(0x40), F.to6(0x80)];
    await waitFor(() => frame(page).then((f) => (same(six(f.corner), picked) ? f : { ok: false, f })),
      { seconds: 3, what: `the DOS screen's background ${picked} after the picker`, show: (v) => describe(v.f) });
    // A value typed into colour 9's green field, by the keys.
    n = await doneCount(page);
    await page.focus('#colour-9-g');
    await press(cdp, 'A', 2);
    await type(cdp, '7');
    await applied(page, n, 'colour 9 green 7');
    const edited = amber.map((c) => c.slice());
    edited[0] = picked;
    edited[9][1] = 7;
    await expectDac(page, cdp, edited, 'the picker\'s colour 0 and colour 9 green 7 typed');

    // F2 in KOVA's window saves C:\KOVA.PAL; fetched back, it downloads byte
    // for byte as KOVA wrote it.
    await page.focus('#dos');
    await chord(cdp);
    await waitFor(() => frame(page).then((f) => (windowOpen(f, edited) ? f : { ok: false, f })),
      { seconds: 4, what: `the window with the edited colours (${show16(edited)})`, show: (v) => describe(v.f) });
    for (let i = 0; i < 3; i++) await press(cdp, 'ArrowRight');
    await press(cdp, 'F2');
    const saved = await waitFor(async () => {
      const b = await readDrive(page, 'KOVA.PAL');
      return b && b.toString('latin1').startsWith('; KOVA palette (F2)') ? b : { ok: false, file: b && b.toString('latin1').slice(0, 40) };
    }, { seconds: 4, what: 'KOVA.PAL saved by F2 on drive C:' });
    await press(cdp, 'Enter');
    const savedColours = edited.map((c) => c.slice());
    savedColours[0][0] += 3;
    check(F.read(saved).colours.every((c, i) => same(c, savedColours[i])), `F2 saved ${show16(F.read(saved).colours)}`);
    await page.focus('#fetch');
    await press(cdp, 'Enter');
    await waitFor(() => page.$eval('#colour-0-r', (e, v) => (Number(e.value) === v ? true : { ok: false, r: e.value }), savedColours[0][0]),
      { seconds: 3, what: 'the designer showing the F2 file' });
    await page.click('#download');
    const back = await waitFor(() => {
      const p = path.join(downloads, 'KOVA.PAL');
      return fs.existsSync(p) && fs.statSync(p).size === saved.length ? fs.readFileSync(p) : { ok: false };
    }, { seconds: 5, what: 'KOVA.PAL downloaded after the fetch' });
    check(back.equals(saved), `Download after the fetch gave ${JSON.stringify(back.toString('latin1'))}, not F2's ${JSON.stringify(saved.toString('latin1'))}`);

    // A phone's width: nothing wider than the screen.
    await page.setViewport({ width: 360, height: 740 });
    await waitFor(() => page.evaluate(() => {
      const w = document.documentElement.clientWidth;
      const wide = [...document.querySelectorAll('body *')].filter((e) => e.getBoundingClientRect().right > w + 1)
        .map((e) => `${e.id || e.tagName} to ${Math.round(e.getBoundingClientRect().right)}`);
      return wide.length ? { ok: false, wide: wide.slice(0, 5), scroll: document.documentElement.scrollWidth } : true;
    }), { seconds: 3, what: 'everything within a 360-pixel screen' });

    if (outside.length) throw new Error(`requests left 127.0.0.1: ${outside.join(', ')}`);
    if (failed.length) throw new Error(`failed: ${failed.join(', ')}`);
    console.log(`passed in ${seconds()} s; the site is ${execFileSync('du', ['-sb', site]).toString().split('\t')[0]} bytes`);
  } catch (e) {
    // What the page showed when it failed, where the screenshot would go.
    if (screenshotFile && page) await page.screenshot({ path: screenshotFile, fullPage: true }).catch(() => {});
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
