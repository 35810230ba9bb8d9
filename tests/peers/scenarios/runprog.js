// KOVA /R FILE PROGRAM on a real DOS: the program (TCHILD.COM, which reports
// colour 0 as it starts and after setting mode 3 itself, its command tail and
// its memory block in CHILD.TXT) runs with FILE's colours and its arguments,
// its errorlevel is KOVA's, and the colours found before come back. With a
// resident /K copy the colours survive the program's mode set, and the copy
// keeps its own afterwards. A batch file runs through the shell COMSPEC
// names; a program on PATH is found; Ctrl+Break and Abort at DOS's
// critical-error question end the program, and the colours still come back.
'use strict';
const fs = require('fs');
const path = require('path');
const { buildFile } = require('../lib/peer');
const { until } = require('../lib/window');

const PAL = path.resolve(__dirname, '../../scenarios/app/pal');
const CHILD = /^TCHILD \[(.*)\] start (\d+ \d+ \d+) mode3 (\d+ \d+ \d+) memory (\d+)\r\n$/;

async function child(peer, t, what) {
  const text = String((await peer.readFile('CHILD.TXT')) || '');
  const m = CHILD.exec(text);
  t.ok(m, `TCHILD's report ${what}: ${JSON.stringify(text)}`);
  return m ? { tail: m[1], start: m[2], mode3: m[3], memory: Number(m[4]) } : {};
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

  // Ctrl+Break and Abort.
  await peer.command('CLS');
  await peer.keys('k o v a space slash r space m y period p a l space t c h i l d space w enter');
  await until(peer, 'TCHILD waiting for a key', (s) => s.rows.some((r) => r.startsWith('TCHILD [ w]')));
  await peer.keys('ctrl+break');
  await until(peer, 'the prompt after Ctrl+Break', prompt);
  t.equal((await peer.dac())[0], [0, 0, 0], 'the colours back after Ctrl+Break');

  await peer.command('CLS');
  await peer.keys('k o v a space slash r space m y period p a l space t c h i l d space b enter');
  await until(peer, "DOS's critical-error question", (s) => s.rows.some((r) => /\(F\)ail\?/.test(r)));
  await peer.keys('a');
  await until(peer, 'the prompt after Abort', prompt);
  t.equal((await peer.dac())[0], [0, 0, 0], 'the colours back after Abort');

  // A resident /K copy keeps FILE's colours through the program's mode set,
  // and its own afterwards.
  t.equal(await peer.run('A:\\KOVA.COM /K /Q RED.PAL'), { code: 0 }, 'KOVA /K with RED.PAL');
  t.equal(await peer.run('A:\\KOVA.COM /R MY.PAL TCHILD 3'), { code: 3 }, 'KOVA /R beside it');
  const kept = await child(peer, t, 'beside KOVA /K');
  t.equal([kept.start, kept.mode3], ['0 0 10', '0 0 10'], "FILE's colours through the mode set");
  t.equal((await peer.dac())[0], [30, 0, 0], "the resident copy's colours back");
  await peer.run('A:\\TMODE.COM 03');
  t.equal((await peer.dac())[0], [30, 0, 0], 'and kept by it again');
};
