// The hot key inside COPY CON, a DOS console read that never calls INT 28h:
// DOS stays busy, so the window does not open there; every key typed before
// and after the hot key reaches the file, and the request, kept while DOS was
// busy, opens the window once COPY CON has ended.
// After the hot key COPY CON reads one line only, up to Ctrl+Z: between two
// of its reads DOS is free for a moment, and a timer tick there opens the
// window, which then takes the next line's keys (seen under load, where the
// machine's clock counts more time an instruction and ticks come sooner).
// SvarCOM's COPY CON leaves the shell writing nothing more to the screen once
// it ends (without KOVA too); its TYPE CON>FILE makes the same console read.
'use strict';
const { buildFile, waitFor, textKeys } = require('../lib/peer');
const { windowOpen, until } = require('../lib/window');

const HELD = 10; // ticks given to the request inside COPY CON
const COPY = { edrdos: 'type con>typed.txt' };

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM') } });
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');
  const before = (await peer.screen()).cursor.row;
  const line = COPY[t.peer] || 'copy con typed.txt';
  await peer.keys(textKeys(line).map((chord) => chord.join('+')).join(' '), 'enter', 'a b c enter x y z');
  await until(peer, 'xyz typed into COPY CON', (s) => s.cursor.row > before + 1 && s.rows[s.cursor.row].trimEnd() === 'xyz' && s.rows[s.cursor.row - 1].trimEnd() === 'abc');
  await peer.keys('ctrl+rshift+p');
  const from = await peer.ticks();
  await waitFor(async () => (await peer.ticks()) >= from + HELD, { what: `${HELD} ticks` });
  t.ok(!windowOpen(await peer.screen()), 'no window inside the console read');
  await peer.keys('lshift+d e f space 1 2 3 ctrl+z enter');
  const screen = await until(peer, 'the window after COPY CON', windowOpen);
  t.equal(screen.rows.map((r) => r.slice(0, 29).trimEnd()).filter((r) => /^(abc|xyz)/.test(r)), ['abc', 'xyzDef 123^Z'], 'the lines COPY CON echoed');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  await peer.prompt();
  t.equal(String(await peer.readFile('TYPED.TXT')), 'abc\r\nxyzDef 123', 'TYPED.TXT');
};
