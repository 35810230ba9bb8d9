// The page: DOSBox (js-dos) with KOVA.COM and the palettes on drive C:, KOVA
// loaded at a clean prompt, and the palette designer beside it. Every change
// of the designer is written to C:\KOVA.PAL (KOVA's own format) and applied by
// the real KOVA.COM, typed at the prompt (SETPAL.BAT: KOVA /Q KOVA.PAL, CLS).
// window.kova is for the page's test: the command interface once it is ready,
// when it was, and the designer's state.
// In a function of its own: js-dos.js declares short names at the top level.
(function () {
'use strict';
const F = window.KovaFormats;

window.kova = { ci: null, ciReadyAt: null, readyAt: null, queued: 0, done: 0, applied: 0, busy: false, palette: null, lastError: null };

// js-dos key numbers: left Ctrl, right Shift, P.
const CHORD = [341, 344, 80];

const DOSBOX_CONF = `[sdl]
autolock=false
[dosbox]
machine=svga_s3
[cpu]
core=normal
cycles=fixed 20000
[autoexec]
@echo off
mount c . >NUL
c:
cls
KOVA /K
type CHART.TXT
echo ready> READY.TXT
`;
// What the page types to apply C:\KOVA.PAL: KOVA reads it while resident.
// DOSBox's CLS sets the text mode again, so KOVA is loaded with /K: the
// colours it was given come back after it. SETPAL.OK says it is done.
const SETPAL_BAT = '@echo off\r\nKOVA /Q KOVA.PAL\r\ncls\r\ntype CHART.TXT\r\necho ok> SETPAL.OK\r\n';
const DONE_FILE = 'SETPAL.OK';
const PALETTE_FILE = 'KOVA.PAL';

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
const $ = (id) => document.getElementById(id);
const hex2 = (v) => v.toString(16).padStart(2, '0');
const cssColour = (c) => `#${c.map((v) => hex2(F.to8(v))).join('')}`;

// ---- the model: 16 colours, blink, border; `original` holds the bytes of a
// file fetched from DOS until the first change, so Download gives them back.
const state = {
  palette: { colours: F.STANDARD.map((c) => c.slice()), blink: true, border: 0 },
  original: null,
  title: 'KOVA palette',
};
window.kova.palette = state.palette;

function paletteBytes() {
  return state.original || F.write(state.palette, { title: state.title });
}

// ---- the emulator
async function files() {
  const names = await (await fetch('dos/files.json')).json();
  const list = await Promise.all(names.map(async (name) => ({
    path: name,
    contents: new Uint8Array(await (await fetch('dos/' + name)).arrayBuffer()),
  })));
  list.push({ path: 'SETPAL.BAT', contents: new TextEncoder().encode(SETPAL_BAT) });
  list.push({ path: 'CHART.TXT', contents: chart() });
  // KOVA.PAL is there from the start: KOVA loads it, and F2 saves to it.
  list.push({ path: PALETTE_FILE, contents: F.write(state.palette) });
  return list;
}

// The 16 colours on the DOS screen, by the console's ANSI colour sequences
// (DOSBox's console reads them): name and a bar of each, two columns.
function chart() {
  const ansi = [0, 4, 2, 6, 1, 5, 3, 7]; // DOS colour to ANSI's number
  const colour = (i) => `\x1b[${i >= 8 ? 1 : 0};3${ansi[i % 8]}m`;
  const cell = (i) => `\x1b[0m ${String(i).padStart(2)} ${F.NAMES[i].padEnd(13)}${colour(i)}${'\xdb'.repeat(12)}`;
  const lines = ['\x1b[0mThe 16 text colours, as KOVA sets them:'];
  for (let r = 0; r < 8; ++r) lines.push(`${cell(r)}  ${cell(r + 8)}\x1b[0m`);
  const text = lines.join('\r\n') + '\r\n';
  return Uint8Array.from(text, (c) => c.charCodeAt(0));
}

// Types text at the DOS prompt (letters, digits, blank, '.', '/', Enter as \r).
async function typeAtPrompt(text) {
  const ci = window.kova.ci;
  for (const c of text.toUpperCase()) {
    let code;
    if (/[A-Z0-9]/.test(c)) code = c.charCodeAt(0);
    else if (c === ' ') code = 32;
    else if (c === '.') code = 46;
    else if (c === '/') code = 47;
    else if (c === '\r') code = 257;
    else throw new Error(`no key for ${c}`);
    ci.sendKeyEvent(code, true);
    await sleep(15);
    ci.sendKeyEvent(code, false);
    await sleep(15);
  }
}

async function sendChord() {
  const ci = window.kova.ci;
  if (!ci) return;
  for (const key of CHORD) ci.sendKeyEvent(key, true);
  await sleep(60);
  for (const key of CHORD.slice().reverse()) ci.sendKeyEvent(key, false);
}

// ---- live: the palette into C:\KOVA.PAL and SETPAL typed at the prompt. A
// change while one is being applied is applied after it, once, with the
// colours as they are then (queued counts the changes, done those applied).
let writeFile = false;
async function applyLive({ write = true } = {}) {
  writeFile = writeFile || write;
  window.kova.queued++;
  if (window.kova.busy || !window.kova.readyAt) return;
  window.kova.busy = true;
  try {
    while (window.kova.done < window.kova.queued) {
      const serving = window.kova.queued;
      const w = writeFile;
      writeFile = false;
      const ci = window.kova.ci;
      if (w) await ci.fsWriteFile(PALETTE_FILE, paletteBytes());
      if (await onDrive(DONE_FILE)) await ci.fsDeleteFile(DONE_FILE);
      await typeAtPrompt('SETPAL\r');
      const deadline = Date.now() + 5000;
      while (!(await onDrive(DONE_FILE))) {
        if (Date.now() > deadline) throw new Error('SETPAL did not end: is the DOS prompt free?');
        await sleep(50);
      }
      window.kova.done = serving;
      window.kova.applied++;
      status('live', `On the DOS screen: KOVA /Q KOVA.PAL ran with these colours (${window.kova.applied} so far).`);
    }
  } catch (e) {
    window.kova.lastError = e.message;
    status('live', `Could not apply the colours: ${e.message}`);
  } finally {
    window.kova.busy = false;
  }
}

async function onDrive(name) {
  return ((await window.kova.ci.fsTree()).nodes || []).some((n) => n.name === name);
}

function status(which, text) {
  $(`${which}-status`).textContent = text;
}

// ---- the designer's controls
const swatchInputs = [];
function buildSwatches() {
  const box = $('swatches');
  F.NAMES.forEach((name, i) => {
    const fs = document.createElement('fieldset');
    fs.className = 'swatch';
    const legend = document.createElement('legend');
    legend.textContent = `${i} ${name}`;
    fs.appendChild(legend);
    const picker = document.createElement('input');
    picker.type = 'color';
    picker.id = `colour-${i}`;
    picker.setAttribute('aria-label', `Colour ${i}, ${name}`);
    fs.appendChild(picker);
    const values = [];
    ['R', 'G', 'B'].forEach((label, k) => {
      const l = document.createElement('label');
      const span = document.createElement('span');
      span.textContent = label;
      const input = document.createElement('input');
      input.type = 'number';
      input.min = 0;
      input.max = 63;
      input.id = `colour-${i}-${label.toLowerCase()}`;
      input.setAttribute('aria-label', `Colour ${i} ${['red', 'green', 'blue'][k]}, 0 to 63`);
      l.appendChild(span);
      l.appendChild(input);
      fs.appendChild(l);
      values.push(input);
      input.addEventListener('input', () => {
        const v = Number(input.value);
        if (input.value === '' || !Number.isInteger(v) || v < 0 || v > 63) {
          input.setAttribute('aria-invalid', 'true');
          return;
        }
        input.removeAttribute('aria-invalid');
        state.palette.colours[i][k] = v;
        changed({ except: input });
      });
    });
    picker.addEventListener('input', () => {
      const h = picker.value;
      state.palette.colours[i] = [1, 3, 5].map((p) => F.to6(parseInt(h.slice(p, p + 2), 16)));
      changed({ except: picker });
    });
    swatchInputs.push({ picker, values });
    box.appendChild(fs);
  });
}

function show({ except } = {}) {
  state.palette.colours.forEach((c, i) => {
    const s = swatchInputs[i];
    if (s.picker !== except) s.picker.value = cssColour(c);
    s.values.forEach((input, k) => {
      if (input !== except) input.value = c[k];
    });
    s.picker.parentElement.style.setProperty('--swatch', cssColour(c));
  });
  $('blink-off').checked = state.palette.blink === false;
  $('border').value = String(state.palette.border);
  window.kova.palette = state.palette;
}

// A change in the designer: shown, and live on the DOS screen.
function changed({ except, live = true } = {}) {
  state.original = null;
  show({ except });
  if (live) applyLive();
}

function setPalette(p, { title, original = null, live = true, write = true }) {
  state.palette = { colours: p.colours.map((c) => c.slice()), blink: p.blink !== false, border: p.border || 0 };
  state.title = title || 'KOVA palette';
  state.original = original;
  show();
  if (live) applyLive({ write });
}

// ---- import: file picker, drag and drop, gallery
async function importBytes(name, bytes) {
  try {
    const p = F.read(bytes, { backgroundForeground: $('bgfg').checked });
    setPalette(p, { title: `KOVA palette from ${name}` });
    const notes = p.notes.length ? ` ${p.notes.join(' ')}` : '';
    status('import', `${name}: ${F.FORMATS[p.format]}.${notes}`);
  } catch (e) {
    if (e.name !== 'FormatError') throw e;
    status('import', `${name}${e.where ? ' ' : ': '}${e.message}`);
  }
}
async function importFile(file) {
  await importBytes(file.name, new Uint8Array(await file.arrayBuffer()));
}

async function buildGallery() {
  const list = await (await fetch('gallery.json')).json();
  const ul = $('gallery');
  for (const g of list) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = g.name;
    b.setAttribute('data-file', g.file);
    b.addEventListener('click', async () => {
      const bytes = new Uint8Array(await (await fetch('dos/' + g.file)).arrayBuffer());
      await importBytes(g.file, bytes);
    });
    li.appendChild(b);
    li.appendChild(document.createTextNode(` ${g.file}: ${g.source}; licence ${g.licence}.`));
    ul.appendChild(li);
  }
}

// ---- keeping: Download KOVA.PAL, and KOVA.PAL fetched back from drive C:
function download() {
  const blob = new Blob([paletteBytes()], { type: 'application/octet-stream' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = PALETTE_FILE;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

async function fetchFromDos() {
  const ci = window.kova.ci;
  if (!ci) return;
  const tree = await ci.fsTree();
  if (!(tree.nodes || []).some((n) => n.name === PALETTE_FILE)) {
    status('keep', 'There is no KOVA.PAL on drive C:.');
    return;
  }
  const bytes = await ci.fsReadFile(PALETTE_FILE);
  try {
    const p = F.read(bytes);
    // The file stays as KOVA wrote it; SETPAL applies it as it is.
    setPalette(p, { title: 'KOVA palette', original: bytes, write: false });
    status('keep', `KOVA.PAL from drive C: (${bytes.length} bytes), as KOVA saved it: Download gives it back byte for byte.`);
  } catch (e) {
    status('keep', `KOVA.PAL on drive C: ${e.message}`);
  }
}

// ---- keys: DOS gets them only while its screen has the focus, and never Tab
// (which leaves it), so the page's own fields and Tab work as usual.
function keepKeys(e) {
  if (!$('dos').contains(e.target) || e.key === 'Tab') e.stopPropagation();
}
document.addEventListener('keydown', keepKeys);
document.addEventListener('keyup', keepKeys);

// ---- start
buildSwatches();
show();
for (let i = 0; i < 16; ++i) {
  const o = document.createElement('option');
  o.value = String(i);
  o.textContent = `${i} ${F.NAMES[i]}`;
  $('border').appendChild(o);
}
$('border').value = '0';
$('blink-off').addEventListener('change', () => {
  state.palette.blink = !$('blink-off').checked;
  changed({ live: false });
});
$('border').addEventListener('change', () => {
  state.palette.border = Number($('border').value);
  changed({ live: false });
});
$('extras-note').hidden = F.KOVA_READS_EXTRAS;
$('file').addEventListener('change', async () => {
  const file = $('file').files[0];
  if (file) await importFile(file);
  $('file').value = '';
});
// A file dropped anywhere on the page is imported (and never opened in its place).
const designer = $('designer');
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  designer.classList.add('dropping');
});
document.addEventListener('dragleave', (e) => {
  if (!e.relatedTarget) designer.classList.remove('dropping');
});
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  designer.classList.remove('dropping');
  const file = e.dataTransfer.files[0];
  if (file) await importFile(file);
});
$('standard').addEventListener('click', () => {
  setPalette({ colours: F.STANDARD, blink: true, border: 0 }, { title: 'KOVA palette: the standard VGA text colours' });
  status('import', 'The standard VGA text colours.');
});
$('download').addEventListener('click', download);
$('fetch').addEventListener('click', fetchFromDos);
$('chord').addEventListener('click', () => {
  sendChord();
});
buildGallery();

files().then((initFs) => {
  Dos($('dos'), {
    dosboxConf: DOSBOX_CONF,
    initFs,
    pathPrefix: 'js-dos/emulators/',
    backend: 'dosbox',
    backendLocked: true,
    renderBackend: 'canvas',
    autoStart: true,
    kiosk: true,
    noCloud: true,
    onEvent: (event, ci) => {
      if (event === 'ci-ready') {
        window.kova.ci = ci;
        window.kova.ciReadyAt = performance.now();
        status('live', 'DOS is starting; changes go to its screen once KOVA is loaded.');
        waitForPrompt(ci);
      }
    },
  });
});

// Live changes wait for the prompt: READY.TXT, written after KOVA loaded.
async function waitForPrompt(ci) {
  for (;;) {
    const tree = await ci.fsTree();
    if ((tree.nodes || []).some((n) => n.name === 'READY.TXT')) break;
    await sleep(100);
  }
  await sleep(300);
  window.kova.readyAt = performance.now();
  status('live', 'KOVA is loaded at the DOS prompt: every change here shows there at once.');
  if (window.kova.done < window.kova.queued) applyLive({ write: true });
}
})();
