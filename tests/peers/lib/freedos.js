// FreeDOS in QEMU as a peer: a copy of the FreeDOS boot diskette in
// qemu-system-i386 without a display, driven through the HMP monitor on a
// unix socket.
//
// - Files go onto the copy with mtools before the boot. Files that DOS has
//   written and closed can be read with mtools while QEMU runs: the kernel
//   writes a file's sectors, FAT and directory entry when it closes the file,
//   and QEMU writes the guest's sectors straight into the image file. So
//   readFile works at the prompt; nothing is ever written to the image while
//   QEMU runs (DOS keeps FAT and directory sectors in its buffers).
// - Keys go in with `sendkey`; QEMU queues the scan codes and hands them to
//   the keyboard controller in order, 5 ms apart, so keys() resolves once
//   they are queued and a later command's keys always come after them. The
//   controller runs with kbd-throttle: without it, QEMU puts the next queued
//   scan code into port 60h as soon as the port is read, and a handler that
//   reads the port before passing the interrupt on (KOVA's, with a shift key
//   held) takes a scan code from the BIOS. A real keyboard needs about a
//   millisecond to send the next byte. And the machine's clock counts
//   instructions (-icount shift=auto): on a loaded host the processor thread
//   can stand still for more than that millisecond between the two reads,
//   and with the host's clock the next byte was there when the BIOS read.
//   QEMU adapts the time an instruction counts to the host's speed, so
//   under load one instruction counts up to a microsecond and the
//   controller's millisecond is under a thousand of them. A key with a
//   prefix (E0h, then its scan code) is queued whole, and a keyboard driver
//   that reads port 60h and lets interrupts in before the BIOS reads it
//   (KEYB /9) can take a timer interrupt there: the BIOS then read the scan
//   code instead of the prefix, and AltGr came as the left Alt. With
//   boot({ fixedClock: true }) an instruction always counts 256 ns, so that
//   millisecond is 3,906 instructions; the machine's clock then runs slower
//   than the host's when the host is loaded.
// - The text screen is copied from video memory with `pmemsave`, its rows,
//   columns, the cursor and active page from the BIOS data area.
// - The monitor's picture is QEMU's `screendump` (a PPM of what the
//   emulated VGA shows).
// - The DAC colours come from TDUMP.COM (it writes DUMP.TXT), exit codes
//   from FreeCOM's %ERRORLEVEL% echoed into a file.
// - boot({ readonlyFiles }) adds a write-protected diskette as drive B:,
//   boot({ diskB }) a writable one, boot({ emptyDriveB: true }) a drive B:
//   without a diskette; eject() takes B:'s diskette out.
// - crowd() puts QEMU on one processor with busy loops, as on a loaded host.
// Another DOS on a boot diskette is a subclass that names its image and how
// its shell tells the errorlevel (edrdos.js).
'use strict';

const fs = require('fs');
const os = require('os');
const net = require('net');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { Peer, Skip, waitFor, screenFromVideo, parseKeys, canonicalKey, buildFile, fileContents, describeScreen, parsePpm } = require('./peer');

const MTOOLS_ENV = { ...process.env, MTOOLS_SKIP_CHECK: '1', MTOOLS_NO_VFAT: '1' };

// The diskette: the variable's value, else the shared peers' folder beside
// the repository's.
function imagePath(variable, shared) {
  return process.env[variable] || path.resolve(__dirname, '../../../..', shared);
}

function onPath(program) {
  return (process.env.PATH || '').split(path.delimiter).some((dir) => {
    try {
      fs.accessSync(path.join(dir, program), fs.constants.X_OK);
      return true;
    } catch (e) {
      return false;
    }
  });
}

// Key names (as kovapc's) to QEMU's key codes.
const QCODES = {
  enter: 'ret',
  esc: 'esc',
  space: 'spc',
  tab: 'tab',
  backspace: 'backspace',
  minus: 'minus',
  equals: 'equal',
  lbracket: 'bracket_left',
  rbracket: 'bracket_right',
  semicolon: 'semicolon',
  quote: 'apostrophe',
  backquote: 'grave_accent',
  backslash: 'backslash',
  comma: 'comma',
  period: 'dot',
  slash: 'slash',
  capslock: 'caps_lock',
  numlock: 'num_lock',
  scrolllock: 'scroll_lock',
  left: 'left',
  right: 'right',
  up: 'up',
  down: 'down',
  home: 'home',
  end: 'end',
  pgup: 'pgup',
  pgdn: 'pgdn',
  ins: 'insert',
  del: 'delete',
  kpenter: 'kp_enter',
  kpslash: 'kp_divide',
  printscreen: 'print',
  kpperiod: 'kp_decimal',
  kpplus: 'kp_add',
  kpminus: 'kp_subtract',
  kpstar: 'kp_multiply',
  lctrl: 'ctrl',
  rctrl: 'ctrl_r',
  lalt: 'alt',
  ralt: 'alt_r',
  lshift: 'shift',
  rshift: 'shift_r',
  break: 'pause',
};
function qcode(name) {
  const key = canonicalKey(name);
  if (QCODES[key]) return QCODES[key];
  if (/^[a-z0-9]$/.test(key)) return key;
  if (/^f([1-9]|1[0-2])$/.test(key)) return key;
  const kp = /^kp([0-9])$/.exec(key);
  if (kp) return `kp_${kp[1]}`;
  throw new Error(`no QEMU key for ${name}`);
}

// Characters of a typed command line as QEMU key chords.
const UNSHIFTED = { ' ': 'spc', '.': 'dot', ',': 'comma', '/': 'slash', '\\': 'backslash', ';': 'semicolon', "'": 'apostrophe', '[': 'bracket_left', ']': 'bracket_right', '-': 'minus', '=': 'equal', '`': 'grave_accent' };
const SHIFTED = { ':': 'semicolon', '"': 'apostrophe', '<': 'comma', '>': 'dot', '?': 'slash', '{': 'bracket_left', '}': 'bracket_right', '|': 'backslash', _: 'minus', '+': 'equal', '~': 'grave_accent', '!': '1', '@': '2', '#': '3', $: '4', '%': '5', '^': '6', '&': '7', '*': '8', '(': '9', ')': '0' };
function typedChord(ch) {
  if (/^[a-z0-9]$/.test(ch)) return ch;
  if (/^[A-Z]$/.test(ch)) return `shift-${ch.toLowerCase()}`;
  if (UNSHIFTED[ch]) return UNSHIFTED[ch];
  if (SHIFTED[ch]) return `shift-${SHIFTED[ch]}`;
  throw new Error(`cannot type ${JSON.stringify(ch)}`);
}

// QEMU's own gap is 10 ms; the BIOS takes a scan code in well under one.
const KEY_GAP_MS = 5;

// boot({ fixedClock }): 2^8 ns an instruction. With 2^10 ns, where the
// adapted count goes under load, KEYB FR /9 turned AltGr into Alt in 4 of
// 13 boots; with 2^9 and with 2^8 in none of 41 (300 AltGr chords each).
const FIXED_SHIFT = 8;

// FreeCOM's prompt ($P$G): drive, path, '>'.
const PROMPT = /^[A-Z]:\\[^>]*>$/;

// The HMP monitor: one command at a time, each answered when the monitor
// prints its prompt again.
class Monitor {
  constructor(socket) {
    this.socket = socket;
    this.data = '';
    this.waiter = null;
    this.chain = Promise.resolve();
    socket.setEncoding('latin1');
    socket.on('data', (d) => {
      this.data += d;
      if (this.waiter) this.waiter();
    });
    socket.on('close', () => {
      this.closed = true;
      if (this.waiter) this.waiter();
    });
    socket.on('error', () => {});
  }

  static async connect(file, seconds) {
    const socket = await waitFor(
      () =>
        new Promise((resolve) => {
          if (!fs.existsSync(file)) return resolve(null);
          const s = net.createConnection(file);
          s.once('connect', () => resolve(s));
          s.once('error', () => resolve(null));
        }),
      { seconds, what: 'the QEMU monitor socket' },
    );
    const m = new Monitor(socket);
    await m.reply(seconds);
    return m;
  }

  // Waits for the monitor's prompt at the end of what it sent.
  reply(seconds) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiter = null;
        reject(new Error(`timed out after ${seconds}s waiting for the QEMU monitor; last seen: ${this.data.slice(-200)}`));
      }, seconds * 1000);
      this.waiter = () => {
        if (this.data.endsWith('(qemu) ') || this.closed) {
          clearTimeout(timer);
          this.waiter = null;
          const text = this.data;
          this.data = '';
          if (this.closed && !text.endsWith('(qemu) ')) reject(new Error('the QEMU monitor closed'));
          else resolve(text);
        }
      };
      this.waiter();
    });
  }

  command(line, seconds = 10) {
    const run = async () => {
      if (this.closed) throw new Error(`the QEMU monitor is closed (sending ${line})`);
      this.data = '';
      this.socket.write(`${line}\n`);
      const text = await this.reply(seconds);
      // The answer follows the echoed line (which comes with cursor codes).
      const eol = text.indexOf('\r\n');
      const answer = eol < 0 ? '' : text.slice(eol + 2, text.length - '(qemu) '.length).trim();
      if (/^(unknown command|invalid|error|could not|failed)/im.test(answer)) throw new Error(`QEMU monitor: ${line}: ${answer}`);
      return answer;
    };
    const p = this.chain.then(run, run);
    this.chain = p.catch(() => {});
    return p;
  }

  close() {
    this.closed = true;
    this.socket.destroy();
  }
}

// Every QEMU still running ends with this process, however it ends.
const live = new Set();
function killAll() {
  for (const peer of live) peer.kill();
}
process.on('exit', killAll);
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(sig, () => {
    killAll();
    process.exit(128 + (sig === 'SIGINT' ? 2 : sig === 'SIGTERM' ? 15 : 1));
  });
}

class FreeDos extends Peer {
  // What a DOS of its own diskette sets: its name in messages, the variable
  // that names its image, and where the image is by default.
  static get system() {
    return { name: 'FreeDOS', variable: 'KOVA_FREEDOS_IMAGE', shared: 'shared/peers/freedos/freedos-boot-1440k.img' };
  }

  static imagePath() {
    return imagePath(this.system.variable, this.system.shared);
  }

  // EL.BAT N writes "el ERRORLEVEL N" into A:\ERRLEVEL.TXT; run() reads it.
  static errorlevelBatch() {
    return '@echo el %errorlevel% %1>A:\\ERRLEVEL.TXT\r\n';
  }

  static unavailable() {
    const { name, variable } = this.system;
    const image = this.imagePath();
    if (!fs.existsSync(image)) return `no ${name} image at ${image} (set ${variable})`;
    if (!onPath('qemu-system-i386')) return 'qemu-system-i386 is not on PATH (Debian package qemu-system-x86)';
    for (const tool of ['mcopy', 'mformat']) if (!onPath(tool)) return `${tool} is not on PATH (Debian package mtools)`;
    return null;
  }

  constructor(options = {}) {
    super(options);
    if (this.options.memoryKB < 640) throw new Skip('QEMU always gives DOS 640 KB of conventional memory');
    this.errorlevels = 0;
    this.crowders = [];
  }

  // boot({ files, autoexec, config, readonlyFiles, diskB, emptyDriveB,
  // fixedClock }): config lines are appended to CONFIG.SYS as autoexec
  // lines to AUTOEXEC.BAT; readonlyFiles, when given, go onto a second
  // diskette, drive B:, that QEMU write-protects; diskB's files onto a
  // writable one; emptyDriveB gives a drive B: with no diskette in it;
  // fixedClock counts every instruction as 256 ns (see above).
  async boot({ files = {}, autoexec = [], config = [], readonlyFiles, diskB, emptyDriveB = false, fixedClock = false } = {}) {
    const contents = fileContents(files);
    if (!contents['TDUMP.COM']) contents['TDUMP.COM'] = fs.readFileSync(buildFile('TDUMP.COM'));
    // run(): the errorlevel and a serial number, so that a stale file shows.
    contents['EL.BAT'] = Buffer.from(this.constructor.errorlevelBatch(), 'latin1');
    if (readonlyFiles && diskB) throw new Error('drive B: is either write-protected or writable');
    const second = readonlyFiles || diskB ? { contents: fileContents(readonlyFiles || diskB), readonly: !!readonlyFiles } : null;
    let lastError;
    for (let attempt = 1; attempt <= 2; ++attempt) {
      await this.shutdown();
      try {
        await this.start(contents, { autoexec, config, fixedClock }, second, emptyDriveB);
        return;
      } catch (e) {
        lastError = e;
        if (e instanceof Skip) throw e;
      }
    }
    throw new Error(`${this.constructor.system.name} did not start, twice: ${lastError.message}`);
  }

  async start(contents, { autoexec, config, fixedClock }, second, emptyDriveB) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), `kova-${this.constructor.name.toLowerCase()}-${process.pid}-`));
    live.add(this);
    this.image = path.join(this.dir, 'a.img');
    fs.copyFileSync(this.constructor.imagePath(), this.image);
    fs.chmodSync(this.image, 0o600);
    for (const [name, data] of Object.entries(contents)) this.put(this.image, name, data);
    // The shell echoes AUTOEXEC.BAT's lines up to its ECHO OFF, which on
    // FreeDOS's diskette has no @: an echoed line comes after a bare prompt
    // of its own, which the wait for the prompt would take for the end.
    this.append('AUTOEXEC.BAT', autoexec, ['@ECHO OFF']);
    this.append('CONFIG.SYS', config);
    const drives = ['-drive', `file=${this.image},format=raw,if=floppy,index=0`];
    if (second) {
      const b = path.join(this.dir, 'b.img');
      fs.writeFileSync(b, Buffer.alloc(1474560));
      execFileSync('mformat', ['-i', b, '-f', '1440', '::'], { env: MTOOLS_ENV, stdio: 'pipe' });
      for (const [name, data] of Object.entries(second.contents)) this.put(b, name, data);
      drives.push('-drive', `file=${b},format=raw,if=floppy,index=1${second.readonly ? ',readonly=on' : ''}`);
    } else if (emptyDriveB) {
      drives.push('-drive', 'if=floppy,index=1');
    }
    const socket = path.join(this.dir, 'monitor');
    this.stderr = '';
    this.qemu = spawn(
      'qemu-system-i386',
      ['-m', '16', ...drives, '-boot', 'a', '-display', 'none', '-nic', 'none', '-global', 'i8042.kbd-throttle=on', '-icount', `shift=${fixedClock ? FIXED_SHIFT : 'auto'}`, '-no-reboot', '-monitor', `unix:${socket},server,nowait`],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    );
    this.qemu.stderr.setEncoding('utf8');
    this.qemu.stderr.on('data', (d) => (this.stderr += d));
    this.exited = new Promise((resolve) => this.qemu.on('exit', (code, signal) => resolve({ code, signal })));
    this.exited.then(() => (this.qemu = null));
    this.monitor = await Monitor.connect(socket, 10).catch((e) => {
      throw new Error(`QEMU did not start: ${this.stderr.trim() || e.message}`);
    });
    await waitFor(async () => this.atPrompt(await this.look()), { seconds: 20, what: `the ${this.constructor.system.name} prompt` }).catch(async (e) => {
      throw new Error(`${e.message.split('; last seen')[0]}; last seen: ${describeScreen(this.last)}`);
    });
  }

  // The active page's text and the cursor, from the BIOS data area.
  async look() {
    const bda = path.join(this.dir, 'bda.bin');
    const video = path.join(this.dir, 'video.bin');
    await this.monitor.command(`pmemsave 0x400 0x100 "${bda}"`);
    const b = fs.readFileSync(bda);
    const page = b[0x62] & 7;
    const start = b.readUInt16LE(0x4e);
    // Mode 7 keeps its text at B000h; 40-column modes have 40 cells a row;
    // the BIOS's row count (rows - 1 at 0040:0084) gives 25, 28, 43 or 50.
    const base = (b[0x49] & 0x7f) === 7 ? 0xb0000 : 0xb8000;
    const columns = b[0x4a] === 40 ? 40 : 80;
    const rows = b[0x84] ? b[0x84] + 1 : 25;
    await this.monitor.command(`pmemsave 0x${(base + start).toString(16)} ${columns * rows * 2} "${video}"`);
    const screen = screenFromVideo(fs.readFileSync(video), columns, rows);
    screen.cursor = { row: b[0x51 + 2 * page], col: b[0x50 + 2 * page] };
    screen.mode = b[0x49];
    this.last = screen;
    return screen;
  }

  // The cursor stands right after a bare prompt.
  atPrompt(screen) {
    const row = screen.rows[screen.cursor.row];
    if (row === undefined) return false;
    const text = row.trimEnd();
    return PROMPT.test(text) && screen.cursor.col === text.length;
  }

  // One chord: each press and release KEY_GAP_MS of the machine's time
  // after the one before.
  sendkey(chord) {
    return this.monitor.command(`sendkey ${chord} ${KEY_GAP_MS}`);
  }

  async type(text) {
    for (const ch of text) await this.sendkey(typedChord(ch));
  }

  async command(line, { seconds = 20 } = {}) {
    this.ensureRunning();
    await this.type(line);
    // The line must be echoed after the prompt before Enter goes: only then
    // does a bare prompt mean the command has ended.
    await waitFor(
      async () => {
        const s = await this.look();
        const row = (s.rows[s.cursor.row] || '').trimEnd();
        return row.endsWith(line) && PROMPT.test(row.slice(0, row.length - line.length)) && s.cursor.col === row.length;
      },
      { seconds: 10, what: `"${line}" typed at the prompt` },
    ).catch((e) => this.withScreen(e));
    await this.sendkey('ret');
    await this.prompt({ seconds, what: `the prompt after "${line}"` });
  }

  // Not in the interface: waits for a bare prompt with the cursor after it.
  // A batch file's line is echoed after a prompt of its own, and for a
  // moment the screen shows a bare prompt: a batch file that a scenario runs
  // by command() must not echo its lines (@ before each, or @ECHO OFF).
  async prompt({ seconds = 20, what = 'the prompt' } = {}) {
    await waitFor(async () => this.atPrompt(await this.look()), { seconds, what }).catch((e) => this.withScreen(e));
  }

  // Not in the interface: B:'s diskette taken out, as a user pulls it.
  async eject() {
    this.ensureRunning();
    await this.monitor.command('eject -f floppy1');
  }

  // Not in the interface: the BIOS tick count (0040:006C), 18.2 a second.
  async ticks() {
    return (await this.memory(0x46c, 4)).readUInt32LE(0);
  }

  // Not in the interface: `length` bytes of the guest's memory from the
  // linear address `address`.
  async memory(address, length) {
    this.ensureRunning();
    const file = path.join(this.dir, 'memory.bin');
    await this.monitor.command(`pmemsave 0x${address.toString(16)} ${length} "${file}"`);
    return fs.readFileSync(file);
  }

  async run(line, { seconds = 20 } = {}) {
    await this.command(line, { seconds });
    const n = ++this.errorlevels;
    await this.command(`el ${n}`);
    const text = (await this.readFile('ERRLEVEL.TXT') || Buffer.alloc(0)).toString('latin1');
    const m = /^el (\d+) (\d+)/.exec(text);
    if (!m || Number(m[2]) !== n) throw new Error(`no errorlevel in ERRLEVEL.TXT after "${line}": ${JSON.stringify(text)}`);
    return { code: Number(m[1]) };
  }

  async keys(...names) {
    this.ensureRunning();
    for (const chord of parseKeys(names)) await this.sendkey(chord.map(qcode).join('-'));
  }

  async screen() {
    this.ensureRunning();
    const s = await this.look();
    return s;
  }

  async picture() {
    this.ensureRunning();
    const file = path.join(this.dir, 'screen.ppm');
    await this.monitor.command(`screendump "${file}"`);
    return parsePpm(fs.readFileSync(file));
  }

  // Works at the prompt while QEMU runs, and after shutdown() until the
  // temporary folder is gone (it is removed by shutdown, so only before).
  async readFile(name) {
    if (!this.image || !fs.existsSync(this.image)) throw new Error(`no ${this.constructor.system.name} diskette to read from`);
    return this.take(this.image, name);
  }

  // Lines at the end of a text file of the diskette (made when missing),
  // and the lines `first` before its own.
  append(name, lines, first = []) {
    if (!lines.length && !first.length) return;
    let text = (this.take(this.image, name) || Buffer.alloc(0)).toString('latin1');
    if (text && !text.endsWith('\r\n')) text += '\r\n';
    const join = (ls) => ls.map((l) => `${l}\r\n`).join('');
    this.put(this.image, name, Buffer.from(join(first) + text + join(lines), 'latin1'));
  }

  put(image, name, data) {
    const host = path.join(this.dir, 'put.bin');
    fs.writeFileSync(host, data);
    execFileSync('mcopy', ['-o', '-i', image, host, `::${name}`], { env: MTOOLS_ENV, stdio: 'pipe' });
    fs.unlinkSync(host);
  }

  take(image, name) {
    const host = path.join(this.dir, 'take.bin');
    try {
      execFileSync('mcopy', ['-n', '-o', '-i', image, `::${name}`, host], { env: MTOOLS_ENV, stdio: 'pipe' });
    } catch (e) {
      const why = String(e.stderr || '');
      if (/not found/i.test(why)) return null;
      throw new Error(`mcopy ::${name}: ${why.trim() || e.message}`);
    }
    const data = fs.readFileSync(host);
    fs.unlinkSync(host);
    return data;
  }

  // Not in the interface: from now on QEMU's threads share one processor
  // with `busy` endless loops, so that the guest stands still for
  // milliseconds at a time; the loops end with the machine, or with this
  // process however it ends.
  crowd(busy = 3) {
    this.ensureRunning();
    if (!onPath('taskset')) throw new Skip('taskset is not on PATH (Debian package util-linux)');
    const allowed = /list:\s*(\S+)/.exec(execFileSync('taskset', ['-p', '-c', String(process.pid)], { encoding: 'utf8' }));
    const cpus = allowed[1].split(',').flatMap((r) => {
      const [a, b = a] = r.split('-').map(Number);
      return Array.from({ length: b - a + 1 }, (_, i) => a + i);
    });
    const cpu = String(cpus[process.pid % cpus.length]);
    execFileSync('taskset', ['-a', '-p', '-c', cpu, String(this.qemu.pid)], { stdio: 'pipe' });
    for (let i = 0; i < busy; ++i) this.crowders.push(spawn('taskset', ['-c', cpu, 'sh', '-c', 'while kill -0 $PPID 2>/dev/null; do :; done'], { stdio: 'ignore' }));
  }

  ensureRunning() {
    if (!this.qemu || !this.monitor) throw new Error(`QEMU is not running${this.stderr ? `: ${this.stderr.trim()}` : ''}`);
  }

  withScreen(e) {
    throw new Error(`${e.message.split('; last seen')[0]}; last seen: ${describeScreen(this.last)}`);
  }

  // Ends QEMU at once, without waiting (also from the process's exit).
  kill() {
    if (this.monitor) this.monitor.close();
    this.monitor = null;
    if (this.qemu) {
      try {
        this.qemu.kill('SIGKILL');
      } catch (e) {}
    }
    for (const loop of this.crowders.splice(0)) {
      try {
        loop.kill('SIGKILL');
      } catch (e) {}
    }
    if (this.dir) fs.rmSync(this.dir, { recursive: true, force: true });
    this.dir = null;
    live.delete(this);
  }

  async shutdown() {
    if (this.monitor && this.qemu) {
      await this.monitor.command('quit', 5).catch(() => {});
      await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
    }
    this.kill();
    if (this.exited) await this.exited;
    this.exited = null;
    this.image = null;
  }
}

module.exports = FreeDos;
