// F2 on a real DOS file system: saved to KOVA.PAL beside KOVA.COM and read
// back as written; on a write-protected diskette the window says so in its
// bottom row, no "Abort, Retry, Fail" comes over it, and the old file stays
// whole (it loads again with its own colours).
'use strict';
const path = require('path');
const { buildFile } = require('../lib/peer');
const { windowOpen, until } = require('../lib/window');

const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');
const bottom = (screen) => screen.rows[15].slice(29, 70);

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM') }, readonlyFiles: { 'KOVA.PAL': GOOD } });

  // Saved beside KOVA.COM on A:, through a temporary file and a rename.
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');
  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window', windowOpen);
  await peer.keys('right*5', 'f2');
  const saved = await until(peer, '"Saved" in the frame', (s) => bottom(s).includes('Saved A:\\KOVA.PAL'));
  t.ok(windowOpen(saved), 'the window stays open after F2');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  const text = String(await peer.readFile('KOVA.PAL'));
  const lines = text.split('\r\n');
  t.equal(lines[1], '5 0 0', 'colour 0 as edited');
  t.equal(lines[16], '63 63 63', 'colour 15');
  t.equal(lines.length, 18, '16 colour lines after the comment, CRLF after each');
  t.equal(await peer.readFile('KOVA.PA0'), null, 'no temporary file left');

  // The write-protected B:.
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U');
  t.equal(await peer.run('KOVA.COM B:\\KOVA.PAL'), { code: 0 }, 'KOVA with the palette of B:');
  t.equal((await peer.dac())[0], [0, 0, 10], 'the colours of B:\\KOVA.PAL');
  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window', windowOpen);
  await peer.keys('right', 'f2');
  const refused = await until(peer, '"Write protected" in the frame', (s) => bottom(s).includes('Write protected'));
  t.ok(windowOpen(refused), 'the window stays open');
  t.ok(!refused.rows.some((r) => /Abort|Retry|Fail/.test(r)), 'no DOS prompt over the window');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U again');
  t.equal(await peer.run('KOVA.COM /Q B:\\KOVA.PAL'), { code: 0 }, 'the old file loads again');
  t.equal((await peer.dac())[0], [0, 0, 10], 'its colours are whole');
};
