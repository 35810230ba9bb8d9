// KOVA started from AUTOEXEC.BAT: it is resident at the first prompt, the hot
// key opens the window there (FreeCOM waits for keys inside DOS and calls
// INT 28h), an edit is kept, and a second start is refused with errorlevel 1,
// leaving the vectors and the memory chain as they were.
'use strict';
const { buildFile } = require('../lib/peer');
const { LOADED, REFUSED, windowOpen, hasRow, windowValues, until, stateDifferences } = require('../lib/window');

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TSTATE.COM': buildFile('TSTATE.COM') }, autoexec: ['KOVA.COM'] });
  t.ok(hasRow(await peer.screen(), LOADED), 'the start-up message of AUTOEXEC.BAT\'s KOVA.COM');

  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window over the prompt', (s) => windowOpen(s) && windowValues(s).join(' ') === '0 0 0');
  await peer.keys('right*3', 'down', 'right');
  await until(peer, 'colour 0 at 3 1 0', (s) => windowOpen(s) && windowValues(s).join(' ') === '3 1 0');
  await peer.keys('enter');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  t.equal((await peer.dac())[0], [3, 1, 0], 'colour 0 as Enter kept it');

  t.equal(await peer.run('TSTATE.COM'), { code: 0 }, 'TSTATE.COM before the second start');
  const before = await peer.readFile('STATE.TXT');
  t.equal(await peer.run('KOVA.COM'), { code: 1 }, 'the second start');
  t.ok(hasRow(await peer.screen(), REFUSED), 'the refusal on the screen');
  t.equal(await peer.run('TSTATE.COM'), { code: 0 }, 'TSTATE.COM after the second start');
  const after = await peer.readFile('STATE.TXT');
  t.equal(stateDifferences(before, after), [], 'vectors and memory blocks after the refused start');

  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window again, on the kept colour', (s) => windowOpen(s) && windowValues(s).join(' ') === '3 1 0');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
};
