// The interface every peer driver implements, and what the drivers share:
// bounded waits, CP437 text, key names, the DUMP.TXT format of TDUMP.COM.
'use strict';

const fs = require('fs');
const path = require('path');

// A test that cannot run on this peer (run.js exits 77 with the reason).
class Skip extends Error {
  constructor(reason) {
    super(reason);
    this.name = 'Skip';
  }
}

// Polls the async fn every 100 ms until it gives a truthy value, which is
// returned; past the deadline it throws with the last value fn gave.
async function waitFor(fn, { seconds = 20, what = 'a state' } = {}) {
  const deadline = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() >= deadline) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const seen = last === undefined ? 'nothing' : typeof last === 'string' ? last : JSON.stringify(last);
  throw new Error(`timed out after ${seconds}s waiting for ${what}; last seen: ${seen}`);
}

// Code page 437 as Unicode, the way kovapc prints the screen (00h as a blank).
const CP437 =
  ' \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc' +
  ' !"#$%&\'()*+,-./0123456789:;<=>?' +
  '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' +
  '`abcdefghijklmnopqrstuvwxyz{|}~\u2302' +
  '\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192' +
  '\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510' +
  '\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580' +
  '\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0';

// Bytes (Buffer, Uint8Array or array of numbers) of CP437 text as a string.
function cp437(bytes) {
  let s = '';
  for (const b of bytes) s += CP437[b & 0xff];
  return s;
}

// A text screen from video memory: character and attribute byte pairs.
function screenFromVideo(bytes, columns = 80, rows = 25) {
  const result = { rows: [], cells: [] };
  for (let y = 0; y < rows; ++y) {
    const cells = [];
    for (let x = 0; x < columns; ++x) {
      const at = (y * columns + x) * 2;
      cells.push({ ch: bytes[at], attr: bytes[at + 1] });
    }
    result.cells.push(cells);
    result.rows.push(cp437(cells.map((c) => c.ch)));
  }
  return result;
}

// Key names as kovapc's `key` command takes them: each argument may hold
// several blank-separated keys; `a+b+c` is a chord (pressed in order, released
// in reverse); a suffix `*N` repeats. Gives an array of chords, each an array
// of single key names, in lower case.
function parseKeys(names) {
  const chords = [];
  for (const arg of names) {
    for (const word of String(arg).trim().split(/\s+/)) {
      if (!word) continue;
      const m = /^(.*?)(?:\*(\d+))?$/.exec(word.toLowerCase());
      const chord = m[1].split('+');
      if (chord.some((k) => !k)) throw new Error(`bad key name: ${word}`);
      const times = m[2] === undefined ? 1 : Number(m[2]);
      for (let i = 0; i < times; ++i) chords.push(chord);
    }
  }
  return chords;
}

// Aliases kovapc's key names accept.
const KEY_ALIASES = { ctrl: 'lctrl', alt: 'lalt', shift: 'lshift' };
function canonicalKey(name) {
  return KEY_ALIASES[name] || name;
}

// DUMP.TXT of TDUMP.COM: "colour I palette PP rgb R G B" lines, an
// "attribute mode MM overscan OO" line, then the screen rows between bars.
// Gives { dac: [[r, g, b] x 16], palette: [16], rows, blink, overscan }.
function parseDump(buffer) {
  const dac = [];
  const palette = [];
  const rows = [];
  let blink = null;
  let overscan = null;
  let at = 0;
  while (at < buffer.length) {
    let end = buffer.indexOf(0x0a, at);
    if (end < 0) end = buffer.length;
    let line = buffer.subarray(at, end);
    if (line.length && line[line.length - 1] === 0x0d) line = line.subarray(0, line.length - 1);
    at = end + 1;
    if (line[0] === 0x7c && line[line.length - 1] === 0x7c) {
      rows.push(cp437(line.subarray(1, line.length - 1)));
      continue;
    }
    const a = /^attribute mode ([0-9A-F]{2}) overscan ([0-9A-F]{2})$/.exec(line.toString('latin1'));
    if (a) {
      blink = (parseInt(a[1], 16) & 8) !== 0;
      overscan = parseInt(a[2], 16);
    }
    const m = /^colour (\d+) palette ([0-9A-F]{2}) rgb (\d+) (\d+) (\d+)$/.exec(line.toString('latin1'));
    if (m) {
      dac[Number(m[1])] = [Number(m[3]), Number(m[4]), Number(m[5])];
      palette[Number(m[1])] = parseInt(m[2], 16);
    }
  }
  if (dac.length !== 16 || dac.some((c) => !c)) throw new Error(`DUMP.TXT holds no 16 colours: ${buffer.toString('latin1').slice(0, 200)}`);
  return { dac, palette, rows, blink, overscan };
}

// The colours of a picture ({ width, height, rgb }) as 'rrggbb' with their
// pixel counts, the commonest first. A monitor without a picture shows one.
function pictureColours(picture) {
  const counts = new Map();
  const { rgb } = picture;
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    const key = ((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]).toString(16).padStart(6, '0');
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  return [...counts.entries()].sort((a, b) => b[1] - a[1]).map(([colour, pixels]) => ({ colour, pixels }));
}

// A binary PPM (P6, 8-bit), as QEMU's screendump writes it.
function parsePpm(buffer) {
  const m = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(buffer.toString('latin1', 0, 64));
  if (!m || m[3] !== '255') throw new Error('not an 8-bit binary PPM');
  const width = Number(m[1]);
  const height = Number(m[2]);
  return { width, height, rgb: buffer.subarray(m[0].length, m[0].length + width * height * 3) };
}

// An 8-bit RGB PNG without interlace, as kovapc's png writes it.
function parsePng(buffer) {
  const zlib = require('zlib');
  if (buffer.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error('not an 8-bit RGB PNG without interlace');
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y ? rgb[(y - 1) * stride + x - 3] : 0;
      let v;
      if (filter === 0) v = 0;
      else if (filter === 1) v = a;
      else if (filter === 2) v = b;
      else if (filter === 3) v = (a + b) >> 1;
      else {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = (line[x] + v) & 0xff;
    }
  }
  return { width, height, rgb };
}

// Where the build is (KOVA.COM, the T*.COM programs): KOVA_BUILD_DIR, else
// the project's build/ folder.
function buildDir() {
  return process.env.KOVA_BUILD_DIR || path.resolve(__dirname, '../../../build');
}
function buildFile(name) {
  return path.join(buildDir(), name);
}

// The files of boot({ files }) as Buffers: a value is a Buffer or a host path.
function fileContents(files = {}) {
  const out = {};
  for (const [name, v] of Object.entries(files)) {
    if (!/^[A-Z0-9_$~!#%&@^(){}'`-]{1,8}(\.[A-Z0-9_$~!#%&@^(){}'`-]{1,3})?$/.test(name)) {
      throw new Error(`not an upper-case 8.3 DOS name: ${name}`);
    }
    out[name] = Buffer.isBuffer(v) || v instanceof Uint8Array ? Buffer.from(v) : fs.readFileSync(v);
  }
  return out;
}

// A short description of a screen for a failed wait: its non-blank rows.
function describeScreen(screen) {
  if (!screen || !screen.rows) return String(screen);
  return screen.rows.map((r) => r.trimEnd()).filter((r) => r).join(' / ') || '(blank screen)';
}

// The keys that type a character, as kovapc key names (a chord with lshift
// for upper-case letters and shifted signs), for drivers that type a command
// line key by key. US layout.
const PLAIN_SIGNS = {
  ' ': 'space', '-': 'minus', '=': 'equals', '[': 'lbracket', ']': 'rbracket', ';': 'semicolon',
  "'": 'quote', '`': 'backquote', '\\': 'backslash', ',': 'comma', '.': 'period', '/': 'slash',
};
const SHIFTED_SIGNS = {
  '!': '1', '@': '2', '#': '3', '$': '4', '%': '5', '^': '6', '&': '7', '*': '8', '(': '9', ')': '0',
  _: 'minus', '+': 'equals', '{': 'lbracket', '}': 'rbracket', ':': 'semicolon', '"': 'quote',
  '~': 'backquote', '|': 'backslash', '<': 'comma', '>': 'period', '?': 'slash',
};
function textKeys(text) {
  const chords = [];
  for (const c of text) {
    if (/[a-z0-9]/.test(c)) chords.push([c]);
    else if (/[A-Z]/.test(c)) chords.push(['lshift', c.toLowerCase()]);
    else if (PLAIN_SIGNS[c]) chords.push([PLAIN_SIGNS[c]]);
    else if (SHIFTED_SIGNS[c]) chords.push(['lshift', SHIFTED_SIGNS[c]]);
    else throw new Error(`no key types ${JSON.stringify(c)}`);
  }
  return chords;
}

// The last row of a screen that is not blank, and its index.
function lastRow(screen) {
  for (let y = screen.rows.length - 1; y >= 0; --y) {
    const row = screen.rows[y].trimEnd();
    if (row) return { y, row };
  }
  return { y: -1, row: '' };
}
// A DOS prompt alone on the last written row: C:\> (any drive).
function atPrompt(screen) {
  return /^[A-Z]:\\[^>]*>$/.test(lastRow(screen).row);
}

// A batch file that finds the errorlevel the shell holds: every
// `IF ERRORLEVEL N` that holds (N = 1..255) appends one line to the file, so
// the errorlevel is the number of lines. `>>`: some shells empty a `>` file
// even when the IF is false. ECHO OFF: some shells print a blank line for
// every @ line otherwise (DOSBox 0.74), scrolling the screen away; it lasts
// until the batch ends.
const ERRORLEVEL_BATCH = 'KVEL.BAT';
const ERRORLEVEL_FILE = 'KVEL.TXT';
function errorlevelBatch() {
  let text = '@echo off\r\n';
  for (let n = 1; n <= 255; ++n) text += `@if errorlevel ${n} echo ${n}>>${ERRORLEVEL_FILE}\r\n`;
  return Buffer.from(text, 'latin1');
}
function errorlevelFromFile(buffer) {
  if (!buffer) return 0;
  return buffer.toString('latin1').split(/\r?\n/).filter((l) => l.trim()).length;
}

// command() for a driver that types at a real prompt and reads the screen:
// waits for the prompt, types the line with type(chords), then Enter, and
// waits until a new prompt stands alone on the last written row.
async function typeCommand(peer, line, seconds, type) {
  let last;
  const fail = (e) => {
    throw new Error(`${e.message.split('; last seen')[0]}; last seen: ${describeScreen(last)}`);
  };
  await waitFor(async () => atPrompt((last = await peer.screen())), { seconds, what: `the prompt before ${line}` }).catch(fail);
  await type(textKeys(line));
  // Every key shown before Enter: a lost key fails here, saying so.
  const typed = lastRow(
    await waitFor(async () => ((last = await peer.screen()), lastRow(last).row.endsWith(`>${line}`) && last), {
      seconds,
      what: `${line} typed at the prompt`,
    }).catch(fail),
  );
  await type([['enter']]);
  await waitFor(
    async () => {
      last = await peer.screen();
      const now = lastRow(last);
      return atPrompt(last) && (now.y !== typed.y || now.row !== typed.row);
    },
    { seconds, what: `${line} to end` },
  ).catch(fail);
}

// The interface. Drivers override every method.
class Peer {
  // null when the peer can run here, else the reason it cannot.
  static unavailable() {
    return null;
  }

  // options: { cpu: '8086'|'286'|'386', memoryKB }. A driver that cannot give
  // the processor asked for throws Skip.
  constructor(options = {}) {
    this.options = { cpu: '386', memoryKB: 640, ...options };
    if (!['8086', '286', '386'].includes(this.options.cpu)) throw new Error(`unknown cpu ${this.options.cpu}`);
    if (this.options.cpu !== '386' && !this.constructor.oldProcessors) {
      throw new Skip(`${this.constructor.name} has no ${this.options.cpu} processor`);
    }
  }

  // Boots with files in the root of the current drive and autoexec lines
  // run before the prompt; resolves when the prompt takes keys.
  async boot({ files, autoexec } = {}) {
    throw new Error(`${this.constructor.name}.boot is missing`);
  }

  // Types line and Enter; resolves when the prompt is back.
  async command(line, { seconds = 20 } = {}) {
    throw new Error(`${this.constructor.name}.command is missing`);
  }

  // command(line), then the errorlevel it left: { code }.
  async run(line, { seconds = 20 } = {}) {
    throw new Error(`${this.constructor.name}.run is missing`);
  }

  // Sends keys by name; resolves when they are delivered.
  async keys(...names) {
    throw new Error(`${this.constructor.name}.keys is missing`);
  }

  // { rows: [25 strings], cells: [25][80] of { ch, attr } }.
  async screen() {
    throw new Error(`${this.constructor.name}.screen is missing`);
  }

  // 16 [r, g, b] triples, 6-bit: the colour each attribute colour shows.
  // Only at the prompt. By TDUMP.COM on the machine; a driver that can read
  // the colours otherwise does so.
  async dac() {
    await this.command('tdump.com');
    const dump = await this.readFile('DUMP.TXT');
    if (!dump) throw new Error('TDUMP.COM wrote no DUMP.TXT');
    return parseDump(dump).dac;
  }

  // { blink, overscan, palette }: whether the attribute's top bit blinks
  // (else it gives bright backgrounds), the overscan (border) register, and
  // the 16 palette registers. Only at the prompt; by TDUMP.COM as dac().
  async attributes() {
    await this.dac();
    const dump = parseDump(await this.readFile('DUMP.TXT'));
    return { blink: dump.blink, overscan: dump.overscan, palette: dump.palette };
  }

  // What the monitor shows: { width, height, rgb } with 8-bit components,
  // row by row. A driver that cannot see it throws Skip.
  async picture() {
    throw new Skip(`${this.constructor.name} cannot show its monitor's picture`);
  }

  // The file's contents, or null when it does not exist.
  async readFile(name) {
    throw new Error(`${this.constructor.name}.readFile is missing`);
  }

  // Stops the machine and removes what it made; safe to call twice.
  async shutdown() {}
}

module.exports = {
  Peer,
  Skip,
  waitFor,
  cp437,
  CP437,
  screenFromVideo,
  parseKeys,
  canonicalKey,
  parseDump,
  pictureColours,
  parsePpm,
  parsePng,
  buildDir,
  buildFile,
  fileContents,
  describeScreen,
  textKeys,
  lastRow,
  atPrompt,
  ERRORLEVEL_BATCH,
  ERRORLEVEL_FILE,
  errorlevelBatch,
  errorlevelFromFile,
  typeCommand,
};
