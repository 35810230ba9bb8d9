// Alt+U U gives back everything KOVA took: the interrupt vectors and the
// memory chain are as they were before KOVA was started (TSTATE.COM lists
// both), and a new start loads again.
'use strict';
const { buildFile } = require('../lib/peer');
const { LOADED, windowOpen, hasRow, until, stateDifferences } = require('../lib/window');

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TSTATE.COM': buildFile('TSTATE.COM') } });
  const state = async (when) => {
    t.equal(await peer.run('TSTATE.COM'), { code: 0 }, `TSTATE.COM ${when}`);
    return String(await peer.readFile('STATE.TXT'));
  };
  const before = await state('before KOVA');
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');
  const loaded = await state('with KOVA resident');
  t.ok(stateDifferences(before, loaded).length > 0, 'KOVA resident shows in the vectors and the memory chain');

  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window', windowOpen);
  await peer.keys('right*4', 'alt+u', 'u');
  await until(peer, 'the window closed by Alt+U U', (s) => !windowOpen(s));
  t.equal(stateDifferences(before, await state('after Alt+U U')), [], 'vectors and memory blocks after unloading');
  t.equal((await peer.dac())[0], [0, 0, 0], 'colour 0 put back');

  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'a new start after unloading');
  t.ok(hasRow(await peer.screen(), LOADED), 'the start-up message again');
  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window of the new copy', windowOpen);
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
};
