// DOSBox-X as a peer: the WebAssembly build of npm `emulators` 8.4.2, run
// inside this Node process. Files live in the emulator's own file system
// (drive C: is its home folder). The text screen is read straight from the
// emulated VGA memory inside the WebAssembly heap, found once after boot by a
// pattern TMARK.COM writes to video page 1, so it can be read while KOVA's
// window is open; the BIOS data area (the mode's columns, the active page) is
// found the same way, by TMARK.COM's bytes at 0040:00F0. The colours come
// from TDUMP.COM at the prompt, the monitor's picture from the frames the
// emulator sends.
'use strict';

const path = require('path');
const {
  Peer,
  waitFor,
  screenFromVideo,
  parseKeys,
  canonicalKey,
  buildFile,
  fileContents,
  describeScreen,
  atPrompt,
  typeCommand,
  ERRORLEVEL_BATCH,
  ERRORLEVEL_FILE,
  errorlevelBatch,
  errorlevelFromFile,
} = require('./peer');

const PACKAGE_DIR = path.join(__dirname, '..', 'node_modules', 'emulators');
const VERSION = '8.4.2';

// The emulator's key numbering (GLFW's).
const KEY_CODES = {
  space: 32, quote: 39, comma: 44, minus: 45, period: 46, slash: 47, semicolon: 59, equals: 61,
  lbracket: 91, backslash: 92, rbracket: 93, backquote: 96,
  esc: 256, enter: 257, tab: 258, backspace: 259, ins: 260, del: 261,
  right: 262, left: 263, down: 264, up: 265, pgup: 266, pgdn: 267, home: 268, end: 269,
  capslock: 280, scrolllock: 281, numlock: 282, printscreen: 283,
  kpperiod: 330, kpslash: 331, kpstar: 332, kpminus: 333, kpplus: 334, kpenter: 335,
  lshift: 340, lctrl: 341, lalt: 342, rshift: 344, rctrl: 345, ralt: 346,
};
for (let i = 0; i < 26; ++i) KEY_CODES[String.fromCharCode(97 + i)] = 65 + i;
for (let i = 0; i < 10; ++i) KEY_CODES[String(i)] = 48 + i;
for (let i = 1; i <= 12; ++i) KEY_CODES[`f${i}`] = 289 + i;
for (let i = 0; i <= 9; ++i) KEY_CODES[`kp${i}`] = 320 + i;

// Each key event is due this long after the one before, in the emulator's time.
const KEY_EVENT_MS = 10;

// TMARK.COM's cells at B800:1000.
const MARK_TEXT = Buffer.from('KOVA-PEER-MARK!!', 'latin1');
const MARK_OFFSET = 0x1000;
const markAttr = (i) => (16 - i) ^ 0x5a;
// TMARK.COM's bytes at 0040:00F0.
const LOW_MARK = Buffer.from([...MARK_TEXT].map((c, i) => c ^ (16 - i) ^ 0x5a));
const LOW_MARK_ADDRESS = 0x4f0;

const CPU_TYPES = { 8086: '8086', 286: '286', 386: 'auto' };

class DosboxX extends Peer {
  static unavailable() {
    try {
      const pkg = require(path.join(PACKAGE_DIR, 'package.json'));
      if (pkg.version !== VERSION) return `node module emulators is ${pkg.version}, not ${VERSION} (npm ci --prefix tests/peers)`;
    } catch (e) {
      return 'node module emulators is not installed (npm ci --prefix tests/peers)';
    }
    return null;
  }

  constructor(options) {
    super(options);
    this.ci = null;
    this.video = -1; // heap offset of B800:0000's character byte
    this.memory = -1; // heap offset of 0000:0000
    this.stride = 0; // heap bytes from one cell to the next
    this.keysDue = 0; // emulator time of the last key event queued
  }

  static emulators() {
    if (!global.emulators) require(path.join(PACKAGE_DIR, 'dist', 'emulators.js'));
    const emulators = global.emulators;
    emulators.pathPrefix = path.join(PACKAGE_DIR, 'dist') + path.sep;
    return emulators;
  }

  conf(autoexec) {
    const cpu = this.options.cpu;
    const lines = [
      '[sdl]',
      'autolock=false',
      '[dosbox]',
      `memsize=${Math.max(1, Math.ceil((this.options.memoryKB || 640) / 1024))}`,
      '[cpu]',
      // The simple core follows the processor type exactly.
      `core=${cpu === '386' ? 'auto' : 'normal'}`,
      `cputype=${CPU_TYPES[cpu]}`,
      '[autoexec]',
      'mount c .',
      'c:',
      ...autoexec,
      'TMARK.COM',
      'echo ready>>KVREADY.TXT',
    ];
    return lines.join('\n') + '\n';
  }

  async boot({ files = {}, autoexec = [] } = {}) {
    const contents = {
      ...fileContents(files),
      'TMARK.COM': buildFile('TMARK.COM'),
      'TDUMP.COM': buildFile('TDUMP.COM'),
      [ERRORLEVEL_BATCH]: errorlevelBatch(),
    };
    for (const [k, v] of Object.entries(contents)) if (typeof v === 'string') contents[k] = fileContents({ [k]: v })[k];
    this.bootFiles = contents;
    this.autoexec = autoexec;
    try {
      await this.start();
    } catch (e) {
      // One more try: a start-up on a loaded machine may miss its deadline.
      console.log(`dosbox-x: start failed (${e.message}); trying once more`);
      await this.shutdown();
      await this.start();
    }
  }

  async start() {
    const emulators = DosboxX.emulators();
    const init = [{ dosboxConf: this.conf(this.autoexec), jsdosConf: { version: VERSION } }];
    for (const [name, data] of Object.entries(this.bootFiles)) {
      // A Uint8Array of its own: a small Buffer shares Node's 8 KiB pool.
      init.push({ path: name, contents: new Uint8Array(data) });
    }
    this.ci = await emulators.dosboxXNode(init);
    this.exited = false;
    this.ci.events().onExit(() => {
      this.exited = true;
    });
    this.frames = 0;
    this.ci.events().onFrame((rgb, rgba) => {
      this.frame = { rgb, rgba };
      ++this.frames;
    });
    await waitFor(async () => (await this.findFile('KVREADY.TXT')) !== null, {
      seconds: 60,
      what: 'the start-up lines to run',
    });
    this.findVideo();
    await waitFor(async () => atPrompt(await this.screen()) && (await this.screen()), {
      seconds: 20,
      what: 'the prompt after boot',
    }).catch(async (e) => {
      throw new Error(`${e.message.split('; last seen')[0]}; last seen: ${describeScreen(await this.screen())}`);
    });
  }

  heap() {
    const heap = this.ci.transport.module.HEAPU8;
    return Buffer.from(heap.buffer, heap.byteOffset, heap.length);
  }

  // The VGA memory: TMARK.COM's cells, each a character and its attribute,
  // `stride` bytes apart (DOSBox-X keeps the four planes side by side).
  findVideo() {
    const heap = this.heap();
    const needle = Buffer.from([MARK_TEXT[0], markAttr(0)]);
    const found = [];
    for (let at = heap.indexOf(needle); at >= 0; at = heap.indexOf(needle, at + 1)) {
      for (const stride of [2, 4, 8]) {
        let ok = true;
        for (let i = 1; i < MARK_TEXT.length && ok; ++i) {
          ok = heap[at + i * stride] === MARK_TEXT[i] && heap[at + i * stride + 1] === markAttr(i);
        }
        if (ok) found.push({ at, stride });
      }
    }
    if (found.length !== 1) throw new Error(`video memory: ${found.length} places hold the mark of TMARK.COM`);
    this.stride = found[0].stride;
    this.video = found[0].at - (MARK_OFFSET / 2) * this.stride;
    const low = [];
    for (let at = heap.indexOf(LOW_MARK); at >= 0; at = heap.indexOf(LOW_MARK, at + 1)) low.push(at);
    if (low.length !== 1) throw new Error(`memory: ${low.length} places hold TMARK.COM's bytes of 0040:00F0`);
    this.memory = low[0] - LOW_MARK_ADDRESS;
  }

  // The active page as the BIOS data area names it: 40 or 80 columns, its
  // start (mode 7's B000h is the same video memory as B800h).
  async screen() {
    const heap = this.heap();
    const columns = heap[this.memory + 0x44a] === 40 ? 40 : 80;
    const first = heap.readUInt16LE(this.memory + 0x44e) / 2;
    const bytes = new Uint8Array(columns * 50);
    for (let i = 0; i < columns * 25; ++i) {
      bytes[i * 2] = heap[this.video + (first + i) * this.stride];
      bytes[i * 2 + 1] = heap[this.video + (first + i) * this.stride + 1];
    }
    return screenFromVideo(bytes, columns);
  }

  // The next frame the emulator sends (or the last one, when none comes
  // within two seconds: it sends none while the picture stands still).
  async picture() {
    const seen = this.frames;
    await waitFor(async () => this.frames > seen, { seconds: 2, what: 'a frame' }).catch(() => {});
    if (!this.frame) throw new Error('dosbox-x sent no frame');
    const width = this.ci.width();
    const height = this.ci.height();
    const { rgb, rgba } = this.frame;
    if (rgb) return { width, height, rgb: Buffer.from(rgb.subarray(0, width * height * 3)) };
    const out = Buffer.alloc(width * height * 3);
    for (let i = 0; i < width * height; ++i) {
      out[i * 3] = rgba[i * 4];
      out[i * 3 + 1] = rgba[i * 4 + 1];
      out[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return { width, height, rgb: out };
  }

  // Queues key events KEY_EVENT_MS apart in the emulator's time, then waits
  // until the last one is due.
  queue(events) {
    const ci = this.ci;
    let due = Math.max(this.keysDue + KEY_EVENT_MS, Date.now() - ci.startedAt + KEY_EVENT_MS);
    for (const [code, pressed] of events) {
      ci.addKey(code, pressed, due);
      due += KEY_EVENT_MS;
    }
    this.keysDue = due;
    const wait = due - (Date.now() - ci.startedAt) + KEY_EVENT_MS;
    return new Promise((r) => setTimeout(r, Math.max(0, wait)));
  }

  chordEvents(chords) {
    const events = [];
    for (const chord of chords) {
      const codes = chord.map((k) => {
        const code = KEY_CODES[canonicalKey(k)];
        if (code === undefined) throw new Error(`dosbox-x: no key ${k}`);
        return code;
      });
      for (const c of codes) events.push([c, true]);
      for (const c of codes.slice().reverse()) events.push([c, false]);
    }
    return events;
  }

  async keys(...names) {
    await this.queue(this.chordEvents(parseKeys(names)));
  }

  async command(line, { seconds = 20 } = {}) {
    await typeCommand(this, line, seconds, (chords) => this.queue(this.chordEvents(chords)));
  }

  async run(line, { seconds = 20 } = {}) {
    await this.command(line, { seconds });
    await this.deleteFile(ERRORLEVEL_FILE);
    await this.command(ERRORLEVEL_BATCH.replace(/\.BAT$/, '').toLowerCase(), { seconds });
    return { code: errorlevelFromFile(await this.readFile(ERRORLEVEL_FILE)) };
  }

  // The emulator's file system keeps the last DUMP.TXT: it must not stand
  // for a TDUMP.COM that wrote nothing.
  async dac() {
    await this.deleteFile('DUMP.TXT');
    return super.dac();
  }

  // The name as the emulator's file system spells it, or null. Reading a
  // file that is not there never ends, so the tree is asked first.
  async findFile(name) {
    const tree = await this.ci.fsTree();
    for (const node of tree.nodes || []) {
      if (node.nodes === null && node.name.toUpperCase() === name.toUpperCase()) return node.name;
    }
    return null;
  }

  async readFile(name) {
    const found = await this.findFile(name);
    if (found === null) return null;
    return Buffer.from(await this.ci.fsReadFile(found));
  }

  async deleteFile(name) {
    const found = await this.findFile(name);
    if (found !== null) await this.ci.fsDeleteFile(found);
  }

  async shutdown() {
    const ci = this.ci;
    this.ci = null;
    if (!ci || this.exited) return;
    await Promise.race([ci.exit(), new Promise((r) => setTimeout(r, 5000))]);
  }
}

DosboxX.oldProcessors = true;
module.exports = DosboxX;
