// Command lines typed while KOVA is resident reach DOS whole, also on a
// crowded host: the peer shares one processor with busy loops, so the guest
// stands still for milliseconds between any two of its instructions. Each
// line is mostly shifted characters, and with a shift key held KOVA reads
// every scan code before the BIOS does; a lost Shift release shows as the
// next line's "rem" in capitals.
'use strict';
const { Skip, buildFile } = require('../lib/peer');

const LINES = 10;
const TEXT = 'rem TSTATE.COM KOVA.COM /U AMBER.PAL Xyz';

module.exports = async function (peer, t) {
  if (typeof peer.crowd !== 'function') throw new Skip('this peer cannot be crowded onto one processor');
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM') } });
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');
  peer.crowd(3);
  // command() waits until the line stands whole after the prompt.
  for (let i = 1; i <= LINES; ++i) await peer.command(`${TEXT} ${i}`);
  t.log(`${LINES} lines typed whole`);
};
