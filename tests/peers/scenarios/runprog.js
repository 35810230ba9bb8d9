// KOVA /R FILE PROGRAM on a real DOS: the program (TCHILD.COM, which reports
// colour 0 as it starts and after setting mode 3 itself, its command tail and
// its memory block in CHILD.TXT) runs with FILE's colours and its arguments,
// its errorlevel is KOVA's, and the colours found before come back. With a
// resident /K copy the colours survive the program's mode set, and the copy
// keeps its own afterwards. A batch file runs through the shell COMSPEC
// names; a program on PATH is found; Ctrl+Break and Abort at DOS's
// critical-error question end the program, and the colours still come back.
// FILE's blink and border lines hold while the program runs (TCHILD's second
// line: the attribute controller's blink bit and overscan register as it
// starts and after its mode set), a FILE without them leaves them as they
// are, and the blink state and border found before come back: set to
// something other than the standard first, so that "put back" is not
// "reset". A resident /K copy keeps FILE's through the mode set, and its own
// afterwards.
'use strict';
const fs = require('fs');
const path = require('path');
const { buildFile } = require('../lib/peer');
const { until } = require('../lib/window');

const PAL = path.resolve(__dirname, '../../scenarios/app/pal');
const CHILD =
  /^TCHILD \[(.*)\] start (\d+ \d+ \d+) mode3 (\d+ \d+ \d+) memory (\d+)\r\nTCHILD (blink o\w+ border [0-9A-F]{2}) mode3 (blink o\w+ border [0-9A-F]{2})\r\n$/;

// A palette file of KOVA's own: colour 0 as MY.PAL's (0 0 10), the others
// black, then `lines`.
const palette = (lines) => Buffer.from('0 0 10\r\n' + '0 0 0\r\n'.repeat(15) + lines);
// The standard colours (colour 3, whose palette register is 03h, as the
// border), blinking off.
const PRE = Buffer.from(
  '000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA\r\n' +
    '555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF\r\nblink off\r\nborder 3\r\n',
);

async function child(peer, t, what) {
  const text = String((await peer.readFile('CHILD.TXT')) || '');
  const m = CHILD.exec(text);
  t.ok(m, `TCHILD's report ${what}: ${JSON.stringify(text)}`);
  return m ? { tail: m[1], start: m[2], mode3: m[3], memory: Number(m[4]), extras: [m[5], m[6]] } : {};
}

const prompt = (s) => s.rows.some((r) => /^[A-Z]:\\[^>]*>$/.test(r.trimEnd()));

module.exports = async function (peer, t) {
  const files = {
    'KOVA.COM': buildFile('KOVA.COM'),
    'TCHILD.COM': buildFile('TCHILD.COM'),
    'TMODE.COM': buildFile('TMODE.COM'),
    'MY.PAL': path.join(PAL, 'GOOD.PAL'),
    'RED.PAL': path.join(PAL, 'RED.PAL'),
    'GO.BAT': Buffer.from('@TCHILD.COM 5 %1\r\n'),
    'PRE.HEX': PRE,
    'PRE5.PAL': Buffer.from('0 0 0\r\n'.repeat(16) + 'blink on\r\nborder 5\r\n'),
    'ON.PAL': palette('blink on\r\nborder 12\r\n'),
    'OFF.PAL': palette('blink off\r\nborder 12\r\n'),
    'RK.PAL': Buffer.concat([fs.readFileSync(path.join(PAL, 'RED.PAL')), Buffer.from('border 2\r\n')]),
  };
  await peer.boot({ files, emptyDriveB: true });

  t.equal(await peer.run('TCHILD.COM'), { code: 0 }, 'TCHILD alone');
  const alone = await child(peer, t, 'alone');
  t.equal(await peer.run('KOVA.COM /R MY.PAL TCHILD 7 x,y'), { code: 7 }, "KOVA /R: TCHILD's errorlevel");
  const run = await child(peer, t, 'through KOVA /R');
  t.equal([run.tail, run.start, run.mode3], [' 7 x,y', '0 0 10', '0 0 0'], "FILE's colours, then the mode set's");
  // KOVA keeps only its start-up image while the program runs: the file,
  // its PSP, the start-up stack and variables, and the program's copy of the
  // environment (4 KB for those), however large the start-up code grows.
  const less = alone.memory - run.memory;
  const image = Math.ceil(fs.statSync(buildFile('KOVA.COM')).size / 16);
  t.ok(less > 0 && less < image + 256, `TCHILD's block through KOVA /R: ${run.memory} paragraphs, ${less} less than alone (${alone.memory}), KOVA.COM ${image} paragraphs`);
  t.equal((await peer.dac())[0], [0, 0, 0], 'the colours found before, back');

  // A batch file, through the shell; its own arguments.
  await peer.run('KOVA.COM /R MY.PAL GO six');
  const batch = await child(peer, t, 'from GO.BAT');
  t.equal([batch.tail, batch.start], [' 5 six', '0 0 10'], 'GO.BAT run through COMSPEC, with its argument');
  t.equal((await peer.dac())[0], [0, 0, 0], 'the colours back after the batch file');

  // Found on PATH, in a folder of its own.
  await peer.command('MD TOOLS');
  await peer.command('COPY TCHILD.COM TOOLS\\TOOL.COM');
  await peer.command('SET PATH=A:\\TOOLS');
  t.equal(await peer.run('A:\\KOVA.COM /R MY.PAL TOOL 4'), { code: 4 }, 'TOOL.COM found on PATH');
  t.equal((await child(peer, t, 'as TOOL.COM')).start, '0 0 10', 'TOOL.COM with the colours');

  // The blink state and the border: FILE's for the run (until the program's
  // own mode set puts the standard ones), those found before afterwards.
  // PRE.HEX: blinking off, border 3; PRE5.PAL: blinking, border 5.
  const extrasCases = [
    { what: 'FILE says blink on, border 12', pre: 'PRE.HEX', file: 'ON.PAL', run: 'blink on border 3C', after: [false, 0x03] },
    { what: 'FILE says blink off, border 12', pre: 'PRE5.PAL', file: 'OFF.PAL', run: 'blink off border 3C', after: [true, 0x05] },
    { what: 'FILE says neither', pre: 'PRE.HEX', file: 'MY.PAL', run: 'blink off border 03', after: [false, 0x03] },
  ];
  for (const c of extrasCases) {
    t.equal(await peer.run(`KOVA.COM /N /Q ${c.pre}`), { code: 0 }, `${c.what}: KOVA /N ${c.pre}`);
    t.equal(await peer.run(`KOVA.COM /R ${c.file} TCHILD`), { code: 0 }, `${c.what}: KOVA /R`);
    t.equal((await child(peer, t, c.what)).extras, [c.run, 'blink on border 00'], `${c.what}: while it runs`);
    const a = await peer.attributes();
    t.equal([a.blink, a.overscan], c.after, `${c.what}: the blink state and border found before, back`);
  }

  // Ctrl+Break and Abort: the colours, the blink state and the border back.
  for (const [end, key, waiting] of [
    ['Ctrl+Break', 'w', (s) => s.rows.some((r) => r.startsWith('TCHILD [ w]'))],
    ['Abort', 'b', (s) => s.rows.some((r) => /\(F\)ail\?/.test(r))],
  ]) {
    await peer.command('KOVA.COM /N /Q PRE.HEX');
    await peer.command('CLS');
    await peer.keys(`k o v a space slash r space o n period p a l space t c h i l d space ${key} enter`);
    await until(peer, `TCHILD waiting for ${end}`, waiting);
    await peer.keys(end === 'Abort' ? 'a' : 'ctrl+break');
    await until(peer, `the prompt after ${end}`, prompt);
    const a = await peer.attributes();
    t.equal((await peer.dac())[0], [0, 0, 0], `the colours back after ${end}`);
    t.equal([a.blink, a.overscan], [false, 0x03], `the blink state and border back after ${end}`);
  }

  // A resident /K copy (RED.PAL's colours and "border 2"; blinking left as
  // it was, off) keeps FILE's colours, blink state and border through the
  // program's mode set, and its own afterwards.
  t.equal(await peer.run('A:\\KOVA.COM /K /Q RK.PAL'), { code: 0 }, 'KOVA /K with RK.PAL');
  t.equal(await peer.run('A:\\KOVA.COM /R OFF.PAL TCHILD 3'), { code: 3 }, 'KOVA /R beside it');
  const kept = await child(peer, t, 'beside KOVA /K');
  t.equal([kept.start, kept.mode3], ['0 0 10', '0 0 10'], "FILE's colours through the mode set");
  t.equal(kept.extras, ['blink off border 3C', 'blink off border 3C'], "FILE's blink state and border through the mode set");
  t.equal((await peer.dac())[0], [30, 0, 0], "the resident copy's colours back");
  let a = await peer.attributes();
  t.equal([a.blink, a.overscan], [false, 0x02], 'the blink state and border found before, back');
  await peer.run('A:\\TMODE.COM 03');
  t.equal((await peer.dac())[0], [30, 0, 0], 'and kept by it again');
  a = await peer.attributes();
  t.equal([a.blink, a.overscan], [true, 0x02], "after a mode set, the copy's own border (its file says no blink)");
  // A FILE that says neither: the copy's own through the run.
  t.equal(await peer.run('A:\\KOVA.COM /R MY.PAL TCHILD'), { code: 0 }, 'KOVA /R MY.PAL beside it');
  t.equal((await child(peer, t, 'MY.PAL beside KOVA /K')).extras, ['blink on border 02', 'blink on border 02'], "the copy's own blink state and border through the mode set");

  // Beside the colour keeper (/K /N): it keeps FILE's colours through the
  // program's mode set, and its own (read from the keeper) afterwards.
  t.equal(await peer.run('A:\\KOVA.COM /U /Q'), { code: 0 }, 'KOVA /U');
  t.equal(await peer.run('A:\\KOVA.COM /K /N /Q RED.PAL'), { code: 0 }, 'the keeper with RED.PAL');
  t.equal(await peer.run('A:\\KOVA.COM /R MY.PAL TCHILD'), { code: 0 }, 'KOVA /R beside the keeper');
  const keeper = await child(peer, t, 'beside the keeper');
  t.equal([keeper.start, keeper.mode3], ['0 0 10', '0 0 10'], "FILE's colours through the mode set, beside the keeper");
  await peer.run('A:\\TMODE.COM 03');
  t.equal((await peer.dac())[0], [30, 0, 0], "the keeper's own colours after a mode set");
};
