// Ctrl+Break pressed inside the window belongs to the window: closed with
// Esc, it leaves no break behind for the program below. At the prompt the
// half-typed command survives whole; a program waiting in DOS's console
// input (functions 0Ah, 01h, 08h; TCONIN.COM) gets the keys typed after the
// window closed and no Ctrl-C. TCONIN runs with DOS's break checking on,
// which the pop-up turns off while it runs and must leave on.
'use strict';
const { buildFile, lastRow } = require('../lib/peer');
const { windowOpen, hasRow, until } = require('../lib/window');

// The hot key, Ctrl+Break in the window, Esc.
async function breakInWindow(peer, where) {
  await peer.keys('ctrl+rshift+p');
  await until(peer, `the window over ${where}`, windowOpen);
  await peer.keys('ctrl+break');
  await peer.keys('esc');
  await until(peer, `the window over ${where} closed`, (s) => !windowOpen(s));
}

const shows = (text) => (s) => lastRow(s).row.endsWith(text);

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TCONIN.COM': buildFile('TCONIN.COM') } });
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');

  await peer.keys('e c h o space h a l f');
  await until(peer, 'the half-typed command', shows('>echo half'));
  await breakInWindow(peer, 'the prompt');
  await peer.keys('space w h o l e enter');
  const echoed = await until(peer, 'the command to end', (s) => hasRow(s, 'half whole') || s.rows.some((r) => r.includes('^C')));
  t.ok(hasRow(echoed, 'half whole'), 'the command typed before and after the window, run as one');
  t.ok(!echoed.rows.some((r) => r.includes('^C')), 'no ^C at the prompt');

  await peer.keys('t c o n i n space b enter');
  await until(peer, 'TCONIN waiting in function 0Ah', shows('0A?'));
  await peer.keys('a b');
  await until(peer, 'the half-typed line', shows('0A?ab'));
  await breakInWindow(peer, 'function 0Ah');
  await peer.keys('c d enter');
  await until(peer, 'TCONIN waiting in function 01h', shows('01?'));
  await breakInWindow(peer, 'function 01h');
  await peer.keys('x');
  await until(peer, 'TCONIN waiting in function 08h', shows('08?'));
  await breakInWindow(peer, 'function 08h');
  await peer.keys('y');
  await until(peer, 'the prompt after TCONIN', (s) => /^[A-Z]:\\[^>]*>$/.test(lastRow(s).row));
  // The line, the two characters, how many Ctrl-Cs DOS served, and the
  // break checking at the end.
  t.equal(String(await peer.readFile('CONIN.TXT')), 'abcd|x|y|0|1\r\n', 'what TCONIN read');
};
