// The emulated PC as a peer: `kovapc run -` through a pipe, one scenario line
// at a time, each followed by an `echo` marker whose answer ends its output.
// The machine keeps no time of its own between lines, so every look at the
// screen first lets one timer tick pass, as real time passes on a real peer.
// readFile reads a text file off its DOS drive, or one given to boot.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { Peer, screenFromVideo, parseKeys, buildFile, fileContents, parsePng } = require('./peer');

function kovapcPath() {
  return process.env.KOVA_KOVAPC || buildFile('kovapc');
}

class Kovapc extends Peer {
  static unavailable() {
    try {
      fs.accessSync(kovapcPath(), fs.constants.X_OK);
    } catch (e) {
      return `no kovapc at ${kovapcPath()} (build it first)`;
    }
    return null;
  }

  constructor(options) {
    super(options);
    this.proc = null;
    this.dir = null;
    this.marks = 0;
    this.lastCode = 0;
  }

  async boot({ files = {}, autoexec = [] } = {}) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), `kova-peer-kovapc-${process.pid}-`));
    for (const [name, data] of Object.entries(fileContents(files))) fs.writeFileSync(path.join(this.dir, name), data);
    this.proc = spawn(kovapcPath(), ['run', '-'], { cwd: this.dir, stdio: ['pipe', 'pipe', 'pipe'] });
    this.out = '';
    this.err = '';
    this.ended = null;
    this.proc.stdout.setEncoding('utf8');
    this.proc.stderr.setEncoding('utf8');
    this.proc.stdout.on('data', (d) => (this.out += d));
    this.proc.stderr.on('data', (d) => (this.err += d));
    this.proc.on('exit', (code, signal) => (this.ended = { code, signal }));
    this.proc.stdin.on('error', () => {});
    await this.send('machine');
    // Programs run from the host folder; every other file goes onto drive C:.
    for (const name of Object.keys(files)) if (!/\.COM$/i.test(name)) await this.send(`file ${name} ${name}`);
    for (const line of autoexec) await this.command(line);
  }

  // Sends one scenario line and gives the lines it printed, as soon as the
  // marker after it comes back (within the deadline).
  async send(line, seconds = 60) {
    const mark = `kova-peer-mark-${++this.marks}\n`;
    this.proc.stdin.write(`${line}\necho ${mark}`);
    await new Promise((resolve, reject) => {
      const check = () => {
        if (this.out.includes(mark)) return finish(resolve);
        if (this.ended) finish(() => reject(new Error(`kovapc ended (${JSON.stringify(this.ended)}) at "${line}": ${this.err.trim()}`)));
      };
      const timer = setTimeout(() => finish(() => reject(new Error(`timed out after ${seconds}s waiting for kovapc to answer "${line}"; last seen: ${this.out.slice(-200)}`))), seconds * 1000);
      const finish = (f) => {
        clearTimeout(timer);
        this.proc.stdout.off('data', check);
        this.proc.off('exit', check);
        f();
      };
      this.proc.stdout.on('data', check);
      this.proc.on('exit', check);
      check();
    });
    const at = this.out.indexOf(mark);
    const output = this.out.slice(0, at);
    this.out = this.out.slice(at + mark.length);
    return output.split('\n').filter((l) => l !== '');
  }

  // Only programs run at kovapc's prompt: "NAME.COM [ARGS]".
  async command(line, { seconds = 20 } = {}) {
    if (!/^\S+\.COM(\s|$)/i.test(line.trim())) throw new Error(`kovapc runs only .COM programs, not "${line}"`);
    const out = await this.send(`run ${line.trim()}`, seconds);
    const m = /^(exit|resident) (\d+)$/.exec(out[out.length - 1] || '');
    if (!m) throw new Error(`kovapc: no result for "${line}": ${out.join(' / ')}`);
    // kovapc names the paragraphs a resident program kept, not its code: a
    // program that stays resident here ends with 0, as KOVA does.
    this.lastCode = m[1] === 'exit' ? Number(m[2]) : 0;
  }

  async run(line, { seconds = 20 } = {}) {
    await this.command(line, { seconds });
    return { code: this.lastCode };
  }

  async keys(...names) {
    const chords = parseKeys(names);
    if (chords.length) await this.send(`key ${chords.map((c) => c.join('+')).join(' ')}`);
  }

  async screen() {
    await this.send('wait 1');
    const out = await this.send('cells 1 1 2000');
    const pairs = out.join(' ').trim().split(/\s+/);
    if (pairs.length !== 2000) throw new Error(`kovapc: ${pairs.length} cells, not 2000`);
    const bytes = new Uint8Array(4000);
    pairs.forEach((p, i) => {
      const [ch, attr] = p.split(':');
      bytes[i * 2] = parseInt(ch, 16);
      bytes[i * 2 + 1] = parseInt(attr, 16);
    });
    return screenFromVideo(bytes);
  }

  async dac() {
    const out = await this.send('dac');
    const dac = [];
    for (const line of out) {
      const m = /^colour (\d+) palette [0-9A-F]{2} rgb (\d+) (\d+) (\d+)$/.exec(line);
      if (m) dac[Number(m[1])] = [Number(m[2]), Number(m[3]), Number(m[4])];
    }
    if (dac.length !== 16) throw new Error(`kovapc dac: ${out.join(' / ')}`);
    return dac;
  }

  async attributes() {
    const palette = [];
    for (const line of await this.send('dac')) {
      const m = /^colour (\d+) palette ([0-9A-F]{2}) /.exec(line);
      if (m) palette[Number(m[1])] = parseInt(m[2], 16);
    }
    const out = (await this.send('border')).join(' ');
    const m = /border ([0-9A-F]{2}) rgb \d+ \d+ \d+ blink (on|off)/.exec(out);
    if (!m) throw new Error(`kovapc border: ${out}`);
    return { blink: m[2] === 'on', overscan: parseInt(m[1], 16), palette };
  }

  // kovapc's png: the screen in the colours it shows.
  async picture() {
    const file = path.join(this.dir, 'picture.png');
    await this.send(`png ${file}`);
    return parsePng(fs.readFileSync(file));
  }

  // A text file on drive C: as its DOS holds it (`dosfile`), else the host's
  // copy of a file given to boot.
  async readFile(name) {
    const out = await this.send(`dosfile ${name}`);
    if (/^file C:\\/.test(out[0] || '')) {
      return Buffer.from(
        out
          .slice(1)
          .map((l) => {
            const m = /^\|(.*)\|( \(LF\)| \(no line end\))?$/.exec(l);
            if (!m) throw new Error(`kovapc dosfile ${name}: ${l}`);
            return m[1] + (m[2] === ' (LF)' ? '\n' : m[2] ? '' : '\r\n');
          })
          .join(''),
        'utf8',
      );
    }
    try {
      return fs.readFileSync(path.join(this.dir, name));
    } catch (e) {
      return null;
    }
  }

  async shutdown() {
    const proc = this.proc;
    this.proc = null;
    if (proc && !this.ended) {
      proc.stdin.end();
      const ended = new Promise((r) => proc.once('exit', r));
      const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(timer);
    }
    if (this.dir) fs.rmSync(this.dir, { recursive: true, force: true });
    this.dir = null;
  }
}

module.exports = Kovapc;
