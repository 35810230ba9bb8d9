// DOSBox 0.74 (Debian's) as a peer: a window on its own Xvfb display, keys
// as raw X key codes through XTEST (xkeys, so that the right Shift is a right
// Shift), drive C: a per-process folder. The text screen is read from the
// emulated VGA memory in DOSBox's own process (/proc/PID/mem), found once
// after boot by the cells TMARK.COM writes to video page 1 (and the BIOS data
// area by its bytes at 0040:00F0); the colours come from TDUMP.COM at the
// prompt, the errorlevel from a batch of IF ERRORLEVEL lines, the monitor's
// picture from the window by ImageMagick's import.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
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
  parsePpm,
} = require('./peer');

// X key codes of Xvfb's default map.
const KEY_CODES = {
  esc: 9, minus: 20, equals: 21, backspace: 22, tab: 23, lbracket: 34, rbracket: 35, enter: 36,
  lctrl: 37, semicolon: 47, quote: 48, backquote: 49, lshift: 50, backslash: 51, comma: 59,
  period: 60, slash: 61, rshift: 62, kpstar: 63, lalt: 64, space: 65, capslock: 66, numlock: 77,
  scrolllock: 78, kp7: 79, kp8: 80, kp9: 81, kpminus: 82, kp4: 83, kp5: 84, kp6: 85, kpplus: 86,
  kp1: 87, kp2: 88, kp3: 89, kp0: 90, kpperiod: 91, f11: 95, f12: 96, kpenter: 104, rctrl: 105,
  kpslash: 106, printscreen: 107, ralt: 108, home: 110, up: 111, pgup: 112, left: 113, right: 114,
  end: 115, down: 116, pgdn: 117, ins: 118, del: 119,
};
'1234567890'.split('').forEach((c, i) => (KEY_CODES[c] = 10 + i));
'qwertyuiop'.split('').forEach((c, i) => (KEY_CODES[c] = 24 + i));
'asdfghjkl'.split('').forEach((c, i) => (KEY_CODES[c] = 38 + i));
'zxcvbnm'.split('').forEach((c, i) => (KEY_CODES[c] = 52 + i));
for (let i = 1; i <= 10; ++i) KEY_CODES[`f${i}`] = 66 + i;

// Pause after each key event, in ms.
const KEY_PAUSE_MS = 10;

const MARK_TEXT = Buffer.from('KOVA-PEER-MARK!!', 'latin1');
const MARK_OFFSET = 0x1000;
const markAttr = (i) => (16 - i) ^ 0x5a;
// TMARK.COM's bytes at 0040:00F0, by which the BIOS data area is found.
const LOW_MARK = Buffer.from([...MARK_TEXT].map((c, i) => c ^ (16 - i) ^ 0x5a));
const LOW_MARK_ADDRESS = 0x4f0;

function onPath(program) {
  for (const dir of (process.env.PATH || '').split(':')) {
    try {
      fs.accessSync(path.join(dir, program), fs.constants.X_OK);
      return true;
    } catch (e) {
      // not here
    }
  }
  return false;
}
function xkeysPath() {
  return process.env.KOVA_XKEYS || buildFile(path.join('tests', 'xkeys'));
}

class Dosbox extends Peer {
  static unavailable() {
    for (const p of ['dosbox', 'Xvfb', 'xdotool']) if (!onPath(p)) return `${p} is not installed`;
    try {
      fs.accessSync(xkeysPath(), fs.constants.X_OK);
    } catch (e) {
      return `no xkeys at ${xkeysPath()} (libxtst-dev missing when it was built?)`;
    }
    return null;
  }

  constructor(options) {
    super(options);
    this.dir = null;
    this.xvfb = null;
    this.dosbox = null;
    this.errorlevelSeen = 0;
  }

  async boot({ files = {}, autoexec = [] } = {}) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), `kova-peer-dosbox-${process.pid}-`));
    this.drive = path.join(this.dir, 'c');
    fs.mkdirSync(this.drive);
    const contents = {
      ...fileContents(files),
      ...fileContents({ 'TMARK.COM': buildFile('TMARK.COM'), 'TDUMP.COM': buildFile('TDUMP.COM') }),
      [ERRORLEVEL_BATCH]: errorlevelBatch(),
    };
    for (const [name, data] of Object.entries(contents)) fs.writeFileSync(path.join(this.drive, name), data);
    const conf = [
      '[sdl]',
      'output=surface',
      '[cpu]',
      'cycles=fixed 20000',
      '[autoexec]',
      `mount c "${this.drive}"`,
      'c:',
      ...autoexec,
      'TMARK.COM',
      'echo ready>>KVREADY.TXT',
    ];
    fs.writeFileSync(path.join(this.dir, 'dosbox.conf'), conf.join('\n') + '\n');
    try {
      await this.start();
    } catch (e) {
      // One more try: a desktop on a loaded machine now and then loses a window.
      console.log(`dosbox: start failed (${e.message}); trying once more`);
      await this.stop();
      await this.start();
    }
  }

  async start() {
    fs.rmSync(path.join(this.drive, 'KVREADY.TXT'), { force: true });
    await this.startXvfb();
    // Debian's DOSBox (SDL 1.2.15) fails to open a display that
    // other clients open at once in about one start in ten, before it has
    // read its configuration: such a start is made again, up to three times.
    for (let launch = 1; ; ++launch) {
      this.launchDosbox();
      await waitFor(() => this.dosboxEnded || this.focus(), {
        seconds: 60,
        what: 'a DOSBox window that takes the focus',
      });
      if (!this.dosboxEnded) break;
      if (launch < 3 && /Couldn't open X11 display/.test(this.log)) continue;
      throw new Error(`dosbox ended: ${this.log.trim().split('\n').slice(-3).join(' / ')}`);
    }
    await waitFor(() => fs.existsSync(path.join(this.drive, 'KVREADY.TXT')), { seconds: 60, what: 'the start-up lines to run' });
    this.findVideo();
    let last;
    await waitFor(async () => atPrompt((last = await this.screen())), { seconds: 20, what: 'the prompt after boot' }).catch((e) => {
      throw new Error(`${e.message.split('; last seen')[0]}; last seen: ${describeScreen(last)}`);
    });
  }

  // Xvfb picks a free display itself and names it once it takes clients.
  launchDosbox() {
    this.log = '';
    this.dosboxEnded = false;
    this.dosbox = spawn('dosbox', ['-conf', path.join(this.dir, 'dosbox.conf')], {
      env: { ...process.env, DISPLAY: this.display, HOME: this.dir, SDL_AUDIODRIVER: 'dummy' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.dosbox.stdout.on('data', (d) => (this.log += d));
    this.dosbox.stderr.on('data', (d) => (this.log += d));
    this.dosbox.on('close', () => (this.dosboxEnded = true));
  }

  async startXvfb() {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    this.xvfb = xvfb;
    let said = '';
    let err = '';
    let ended = false;
    xvfb.stdio[3].on('data', (d) => (said += d));
    xvfb.stderr.on('data', (d) => (err += d));
    xvfb.on('exit', () => (ended = true));
    await waitFor(
      () => {
        if (ended) throw new Error(`Xvfb ended: ${err.trim().split('\n').slice(-2).join(' / ')}`);
        return /^\d+\n/.test(said);
      },
      { seconds: 30, what: 'Xvfb to take clients' },
    );
    this.display = `:${said.trim()}`;
    // A client must get through before DOSBox tries.
    await waitFor(
      () => {
        try {
          this.xdotool('getdisplaygeometry');
          return true;
        } catch (e) {
          return false;
        }
      },
      { seconds: 30, what: `a client to open ${this.display}` },
    );
  }

  xdotool(...args) {
    return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: this.display }, stdio: ['ignore', 'pipe', 'ignore'] })
      .toString();
  }

  focus() {
    let windows = [];
    try {
      windows = this.xdotool('search', '--onlyvisible', '--class', 'dosbox').split(/\s+/).filter((w) => w);
    } catch (e) {
      return false; // none yet
    }
    for (const w of windows) {
      try {
        this.xdotool('windowfocus', '--sync', w);
        this.window = w;
        return true;
      } catch (e) {
        // not mapped yet
      }
    }
    return false;
  }

  // Every writable mapping of the DOSBox process, read in pieces.
  *memory() {
    const pid = this.dosbox.pid;
    const fd = fs.openSync(`/proc/${pid}/mem`, 'r');
    try {
      for (const line of fs.readFileSync(`/proc/${pid}/maps`, 'latin1').split('\n')) {
        const m = /^([0-9a-f]+)-([0-9a-f]+) rw/.exec(line);
        if (!m) continue;
        const start = parseInt(m[1], 16);
        const end = parseInt(m[2], 16);
        const piece = 1 << 24;
        for (let at = start; at < end; at += piece) {
          const length = Math.min(piece + 64, end - at);
          const buffer = Buffer.alloc(length);
          let got = 0;
          try {
            got = fs.readSync(fd, buffer, 0, length, at);
          } catch (e) {
            continue; // a guard page
          }
          yield { at, buffer: buffer.subarray(0, got) };
        }
      }
    } finally {
      fs.closeSync(fd);
    }
  }

  findVideo() {
    const found = [];
    const low = [];
    const needle = Buffer.from([MARK_TEXT[0], markAttr(0)]);
    for (const { at, buffer } of this.memory()) {
      for (let i = buffer.indexOf(LOW_MARK); i >= 0; i = buffer.indexOf(LOW_MARK, i + 1)) {
        if (!low.includes(at + i)) low.push(at + i);
      }
      for (let i = buffer.indexOf(needle); i >= 0; i = buffer.indexOf(needle, i + 1)) {
        for (const stride of [2, 4, 8]) {
          if (i + 16 * stride > buffer.length) continue;
          let ok = true;
          for (let k = 1; k < MARK_TEXT.length && ok; ++k) {
            ok = buffer[i + k * stride] === MARK_TEXT[k] && buffer[i + k * stride + 1] === markAttr(k);
          }
          if (ok && !found.some((f) => f.address === at + i)) found.push({ address: at + i, stride });
        }
      }
    }
    if (found.length !== 1) throw new Error(`video memory: ${found.length} places hold the mark of TMARK.COM`);
    this.stride = found[0].stride;
    this.video = found[0].address - (MARK_OFFSET / 2) * this.stride;
    if (low.length !== 1) throw new Error(`memory: ${low.length} places hold TMARK.COM's bytes of 0040:00F0`);
    this.lowMemory = low[0] - LOW_MARK_ADDRESS;
  }

  // The active page as the BIOS data area names it: 40 or 80 columns, its
  // start (mode 7's B000h is the same video memory as B800h).
  async screen() {
    const fd = fs.openSync(`/proc/${this.dosbox.pid}/mem`, 'r');
    const bda = Buffer.alloc(8);
    let raw;
    let columns;
    try {
      fs.readSync(fd, bda, 0, 8, this.lowMemory + 0x449);
      columns = bda[1] === 40 ? 40 : 80;
      raw = Buffer.alloc(columns * 25 * this.stride);
      fs.readSync(fd, raw, 0, raw.length, this.video + (bda.readUInt16LE(5) / 2) * this.stride);
    } finally {
      fs.closeSync(fd);
    }
    const bytes = new Uint8Array(columns * 50);
    for (let i = 0; i < columns * 25; ++i) {
      bytes[i * 2] = raw[i * this.stride];
      bytes[i * 2 + 1] = raw[i * this.stride + 1];
    }
    return screenFromVideo(bytes, columns);
  }

  // The window's contents, by ImageMagick's import.
  async picture() {
    // Not in drive C:'s folder, where DOS would see it.
    const file = path.join(os.tmpdir(), `kova-peer-dosbox-${process.pid}-picture.ppm`);
    try {
      execFileSync('import', ['-window', this.window, '-depth', '8', file], { env: { ...process.env, DISPLAY: this.display }, stdio: 'ignore' });
      return parsePpm(fs.readFileSync(file));
    } finally {
      fs.rmSync(file, { force: true });
    }
  }

  // Sends chords through xkeys; it returns once the events are sent.
  async press(chords) {
    const args = chords.map((chord) =>
      chord
        .map((k) => {
          const code = KEY_CODES[canonicalKey(k)];
          if (code === undefined) throw new Error(`dosbox: no key ${k}`);
          return code;
        })
        .join('+'));
    if (!this.focus()) throw new Error('dosbox: the window does not take the focus');
    await new Promise((resolve, reject) => {
      const p = spawn(xkeysPath(), ['-d', String(KEY_PAUSE_MS), ...args], {
        env: { ...process.env, DISPLAY: this.display },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let err = '';
      p.stderr.on('data', (d) => (err += d));
      const timer = setTimeout(() => p.kill('SIGKILL'), 60000);
      p.on('exit', (code) => {
        clearTimeout(timer);
        code === 0 ? resolve() : reject(new Error(`xkeys: ${code} ${err.trim()}`));
      });
    });
  }

  async keys(...names) {
    await this.press(parseKeys(names));
  }

  async command(line, { seconds = 20 } = {}) {
    await typeCommand(this, line, seconds, (chords) => this.press(chords));
  }

  // The batch appends to its file: the lines added since the last look.
  async run(line, { seconds = 20 } = {}) {
    await this.command(line, { seconds });
    await this.command(ERRORLEVEL_BATCH.replace(/\.BAT$/, '').toLowerCase(), { seconds });
    const all = (await this.readFile(ERRORLEVEL_FILE)) || Buffer.alloc(0);
    const code = errorlevelFromFile(all.subarray(this.errorlevelSeen));
    this.errorlevelSeen = all.length;
    return { code };
  }

  async readFile(name) {
    const found = fs.readdirSync(this.drive).find((n) => n.toUpperCase() === name.toUpperCase());
    return found === undefined ? null : fs.readFileSync(path.join(this.drive, found));
  }

  async stop() {
    for (const key of ['dosbox', 'xvfb']) {
      const p = this[key];
      this[key] = null;
      if (!p || p.exitCode !== null || p.signalCode !== null) continue;
      const ended = new Promise((r) => p.once('exit', r));
      p.kill('SIGTERM');
      const timer = setTimeout(() => p.kill('SIGKILL'), 3000);
      await ended;
      clearTimeout(timer);
    }
  }

  async shutdown() {
    await this.stop();
    if (this.dir) fs.rmSync(this.dir, { recursive: true, force: true });
    this.dir = null;
  }
}

module.exports = Dosbox;
