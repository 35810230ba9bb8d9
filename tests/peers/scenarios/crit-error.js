// The hot key at DOS's critical-error prompt (a write to a write-protected
// diskette): DOS runs its INT 24h handler, so the window must not open there;
// after F (Fail) the prompt is back, the request kept while DOS was busy
// opens the window, and DOS goes on working.
'use strict';
const { buildFile, waitFor } = require('../lib/peer');
const { REFUSED, windowOpen, hasRow, until } = require('../lib/window');

const HELD = 10; // ticks given to the request at the critical-error prompt
const QUESTION = /\(F\)ail\?/;

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM') }, readonlyFiles: { 'OLD.TXT': Buffer.from('old\r\n') } });
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');
  await peer.keys('e c h o space x lshift+period b lshift+semicolon backslash x period t x t enter');
  await until(peer, 'the critical-error question', (s) => s.rows.some((r) => QUESTION.test(r)));
  await peer.keys('ctrl+rshift+p');
  const from = await peer.ticks();
  await waitFor(async () => (await peer.ticks()) >= from + HELD, { what: `${HELD} ticks` });
  t.ok(!windowOpen(await peer.screen()), 'no window over the critical-error question');
  await peer.keys('f');
  await until(peer, 'the window at the prompt after Fail', windowOpen);
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  await peer.prompt();
  t.equal(await peer.run('KOVA.COM'), { code: 1 }, 'DOS still runs programs: a second start refused');
  t.ok(hasRow(await peer.screen(), REFUSED), 'the refusal on the screen');
};
