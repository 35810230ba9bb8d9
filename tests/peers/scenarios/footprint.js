// What KOVA holds while resident, started with /K, read on the peer itself by
// TFOOT.COM (every block whose MCB names KOVA's PSP, as MEM /C counts them),
// and how deep its pop-ups went into their stack (the part that lost the fill
// pattern) after the window at the prompt, an edit, F2 saving to disk and Esc,
// and the hot key over a graphics screen (one beep).
// The size must be the same on every peer: one block, ending at the top of
// the stack, at most 9,216 bytes. On the DOS diskettes under QEMU (FreeDOS,
// Enhanced DR-DOS) the window also opens over a program that keeps DOS busy
// writing, and a copy started anew saves to a write-protected diskette: the
// critical error comes on the pop-up's stack.
'use strict';
const fs = require('fs');
const path = require('path');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const { buildFile } = require('../lib/peer');
const { windowOpen, windowValues, until } = require('../lib/window');

// The most every block KOVA owns may hold, in bytes.
const MOST = 9216;

// Linker symbols of KOVA.COM from its link map.
function symbol(map, name) {
  const m = new RegExp(`^\\s+0x([0-9a-f]+)\\s+${name} = `, 'm').exec(map);
  if (!m) throw new Error(`${name} is not in KOVA.map`);
  return parseInt(m[1], 16);
}

// Runs TFOOT.COM and checks what it read; gives its figures.
async function footprint(peer, t, when, { bottom, top, kept }) {
  const hex = (v) => v.toString(16).toUpperCase();
  t.equal(await peer.run(`TFOOT.COM ${hex(bottom)} ${hex(top)}`), { code: 0 }, `TFOOT.COM ${when}`);
  const line = String(await peer.readFile('FOOT.TXT')).trim();
  const m = /^blocks (\d+) paragraphs (\d+) bytes (\d+) stack (\d+) of (\d+)$/.exec(line);
  t.ok(m, `FOOT.TXT as TFOOT.COM writes it: ${line}`);
  const [blocks, paragraphs, bytes, deepest, size] = m.slice(1).map(Number);
  t.log(`${when}: ${blocks} block(s), ${paragraphs} paragraphs, ${bytes} bytes; pop-up stack: ${deepest} of ${size} bytes`);
  t.equal({ blocks, paragraphs }, { blocks: 1, paragraphs: kept }, `the blocks KOVA owns ${when}: its program, up to the top of the stack`);
  t.ok(bytes <= MOST, `at most ${MOST} bytes resident ${when}: ${bytes}`);
  t.ok(deepest > 0 && deepest <= size / 2, `the pop-ups used at most half of the stack ${when}: ${deepest} of ${size}`);
}

module.exports = async function (peer, t) {
  const map = fs.readFileSync(buildFile('dosobj/KOVA.map'), 'latin1');
  const bottom = symbol(map, '__stack_bottom');
  const top = symbol(map, '__stack_top');
  const kept = Math.ceil(top / 16);

  // A real DOS kernel with a write-protected drive B: (boot({ readonlyFiles })).
  const diskettes = ['freedos', 'edrdos'].includes(t.peer);
  const files = { 'KOVA.COM': buildFile('KOVA.COM'), 'TFOOT.COM': buildFile('TFOOT.COM'), 'TGRAPH.COM': buildFile('TGRAPH.COM') };
  if (diskettes) files['TWRITE.COM'] = buildFile('TWRITE.COM');
  const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');
  await peer.boot(diskettes ? { files, readonlyFiles: { 'KOVA.PAL': GOOD } } : { files });
  t.equal(await peer.run('KOVA.COM /K'), { code: 0 }, 'KOVA /K going resident');

  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window', (s) => windowOpen(s) && windowValues(s).join(' ') === '0 0 0');
  await peer.keys('right*2', 'pgdn', 'alt+d');
  await until(peer, 'colour 1 after Alt+D', (s) => windowOpen(s) && windowValues(s).join(' ') === '0 0 42');
  await peer.keys('f2');
  await until(peer, 'the save reported', (s) => windowOpen(s) && s.rows[15].includes('Saved'));
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));

  // The beep over a graphics screen (TGRAPH waits in mode 13h for a key).
  await peer.keys('t g r a p h enter');
  await sleep(2000);
  await peer.keys('ctrl+rshift+p');
  await sleep(1000);
  await peer.keys('space');

  // On a real DOS kernel, the window over a program that keeps DOS busy writing.
  if (diskettes) {
    const says = (text) => (s) => s.rows.some((r) => r.startsWith(text));
    await until(peer, 'the prompt after TGRAPH', says('A:\\>'));
    await peer.keys('t w r i t e space 2 0 0 enter');
    await until(peer, 'TWRITE writing', says('TWRITE writing'));
    await peer.keys('ctrl+rshift+p');
    await until(peer, 'the window over TWRITE', windowOpen);
    await peer.keys('esc');
    await until(peer, 'TWRITE done', says('TWRITE done'), 30);
    // The shell takes a while to come back from TWRITE (SvarCOM reloads
    // itself from the diskette): a command typed before its prompt overruns
    // the BIOS's 15-key buffer.
    await peer.prompt({ what: 'the prompt after TWRITE' });
  }

  await footprint(peer, t, 'after the window, F2, the beep over graphics' + (diskettes ? ' and the window over a busy program' : ''), { bottom, top, kept });

  // F2 on the write-protected diskette is a critical error, whose handler
  // runs on the pop-up's stack, in a copy started anew.
  if (!diskettes) return;
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U');
  t.equal(await peer.run('KOVA.COM /K B:\\KOVA.PAL'), { code: 0 }, 'KOVA /K with the palette of B:');
  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window', windowOpen);
  await peer.keys('right', 'f2');
  await until(peer, '"Write protected" in the frame', (s) => windowOpen(s) && s.rows[15].includes('Write protected'));
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  await footprint(peer, t, 'after F2 on a write-protected disk', { bottom, top, kept });
};
