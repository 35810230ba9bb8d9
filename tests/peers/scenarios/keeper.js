// KOVA /K /N, the colour keeper, on a real DOS and video BIOS: one block of
// at most a kilobyte (TFOOT.COM counts every block KOVA's PSP owns, as MEM /C
// does); a mode set by another program brings the kept colours back, with
// the palette file's blink state and border, and returns every register as
// the BIOS alone does (TREGS.COM); a second start,
// the full KOVA and KOVA /K are refused; KOVA FILE makes the file's colours
// the kept ones; /U gives back every vector and block (TSTATE.COM), and is
// refused while a program loaded later (THOOK.COM) holds INT 10h.
'use strict';
const path = require('path');
const { buildFile } = require('../lib/peer');
const { hasRow, stateDifferences } = require('../lib/window');

const fs = require('fs');
const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');
const SOFT = path.resolve(__dirname, '../../../docs/SOFT.PAL');
const MOST = 1024;

module.exports = async function (peer, t) {
  const tools = ['KOVA', 'TFOOT', 'TSTATE', 'TMODE', 'TREGS', 'THOOK'];
  const files = Object.fromEntries(tools.map((n) => [`${n}.COM`, buildFile(`${n}.COM`)]));
  // GOOD.PAL's colours with bright backgrounds and colour 9 around the text.
  const mine = Buffer.concat([fs.readFileSync(GOOD), Buffer.from('blink off\r\nborder 9\r\n')]);
  await peer.boot({ files: { ...files, 'MY.PAL': mine, 'SOFT.PAL': SOFT } });
  const state = async (when) => {
    t.equal(await peer.run('TSTATE.COM'), { code: 0 }, `TSTATE.COM ${when}`);
    return String(await peer.readFile('STATE.TXT'));
  };
  const registers = async (what) => {
    t.equal(await peer.run('TREGS.COM 03'), { code: 0 }, `TREGS.COM ${what}`);
    return (await peer.screen()).rows.slice(0, 4).map((r) => r.trimEnd());
  };
  const says = async (text, what) => t.ok(hasRow(await peer.screen(), text), `${what}: "${text}" on the screen`);
  const colour0 = async (expected, what) => {
    t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, `a mode set ${what}`);
    t.equal((await peer.dac())[0], expected, `colour 0 after the mode set ${what}`);
  };

  const bios = await registers('without KOVA');
  const before = await state('before KOVA');

  t.equal(await peer.run('KOVA.COM /K /N MY.PAL'), { code: 0 }, 'KOVA /K /N MY.PAL');
  const line = (await peer.screen()).rows.map((r) => r.trimEnd()).find((r) => r.startsWith('KOVA keeps the colours'));
  const m = /^KOVA keeps the colours \(no window\): (\d+) bytes resident\.$/.exec(line || '');
  t.ok(m, `the keeper's line: ${line}`);
  t.equal(await peer.run('TFOOT.COM 0 1'), { code: 0 }, 'TFOOT.COM');
  const foot = /^blocks (\d+) paragraphs (\d+) bytes (\d+) /.exec(String(await peer.readFile('FOOT.TXT')).trim());
  t.ok(foot, 'FOOT.TXT as TFOOT.COM writes it');
  const [blocks, , bytes] = foot.slice(1).map(Number);
  t.log(`the keeper: ${blocks} block(s), ${bytes} bytes`);
  t.equal({ blocks, bytes }, { blocks: 1, bytes: Number(m[1]) }, 'one block, the bytes the keeper said');
  t.ok(bytes <= MOST, `at most ${MOST} bytes resident: ${bytes}`);

  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'a mode set');
  const dac = await peer.dac();
  t.equal([dac[0], dac[6], dac[15]], [[0, 0, 10], [42, 21, 0], [63, 63, 63]], 'colours 0, 6 and 15 kept');
  let a = await peer.attributes();
  t.equal([a.blink, a.overscan], [false, a.palette[9]], 'blink off and border 9 after the mode set');
  t.equal(await registers('with the keeper'), bios, 'the registers after a mode set through the keeper, as from the BIOS');

  const loaded = await state('with the keeper');
  t.ok(stateDifferences(before, loaded).length > 0, 'the keeper shows in the vectors and the memory chain');
  t.equal(await peer.run('KOVA.COM /K /N'), { code: 1 }, 'a second KOVA /K /N');
  await says('KOVA is already loaded. Aborting...', 'a second KOVA /K /N');
  t.equal(await peer.run('KOVA.COM'), { code: 1 }, 'the full KOVA beside the keeper');
  await says('KOVA is loaded as a colour keeper (/N): unload it first (KOVA /U).', 'the full KOVA');
  t.equal(await peer.run('KOVA.COM /K'), { code: 1 }, 'KOVA /K beside the keeper');
  t.equal(stateDifferences(loaded, await state('after the refusals')), [], 'vectors and memory blocks after the refusals');

  t.equal(await peer.run('KOVA.COM SOFT.PAL'), { code: 0 }, 'KOVA SOFT.PAL beside the keeper');
  t.equal((await peer.dac())[0], [4, 6, 10], 'colour 0 of SOFT.PAL set');
  await colour0([4, 6, 10], 'keeps SOFT.PAL');
  // SOFT.PAL says nothing of them: the mode set's own border. (DOSBox-X's
  // mode set leaves the blink bit as it found it, so that is not looked at.)
  a = await peer.attributes();
  t.equal(a.overscan, 0, 'SOFT.PAL kept: the border of the mode set');

  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U');
  await says('KOVA unloaded.', 'KOVA /U');
  t.equal(stateDifferences(before, await state('after KOVA /U')), [], 'vectors and memory blocks after KOVA /U');
  await colour0([0, 0, 0], 'after KOVA /U');

  t.equal(await peer.run('KOVA.COM /K /N /Q MY.PAL'), { code: 0 }, 'the keeper again');
  t.equal(await peer.run('THOOK.COM 10'), { code: 0 }, 'a program that hooks INT 10h after it');
  const hooked = await state('with INT 10h hooked');
  t.equal(await peer.run('KOVA.COM /U'), { code: 1 }, 'KOVA /U with INT 10h hooked');
  await says('KOVA cannot be unloaded: a program loaded after it uses one of its interrupts.', 'the refused /U');
  t.equal(stateDifferences(hooked, await state('after the refused /U')), [], 'vectors and memory blocks after the refused /U');
  await colour0([0, 0, 10], 'after the refused /U, through the later hook');
};
