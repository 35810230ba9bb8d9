// /K on a real video BIOS: KOVA loaded with a palette file and /K; another
// program sets mode 03h, which puts the BIOS's standard colours back, and
// KOVA writes the kept ones into the DAC registers the new palette names.
// Without /K the same mode set leaves the standard colours.
'use strict';
const path = require('path');
const { buildFile } = require('../lib/peer');

const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TMODE.COM': buildFile('TMODE.COM'), 'MY.PAL': GOOD } });
  t.equal(await peer.run('KOVA.COM MY.PAL'), { code: 0 }, 'KOVA with MY.PAL, without /K');
  t.equal((await peer.dac())[0], [0, 0, 10], 'colour 0 from MY.PAL');
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'a mode set');
  t.equal((await peer.dac())[0], [0, 0, 0], 'without /K the standard colour 0 is back');
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U');

  t.equal(await peer.run('KOVA.COM /K /Q MY.PAL'), { code: 0 }, 'KOVA /K with MY.PAL');
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'a mode set');
  const dac = await peer.dac();
  t.equal(dac[0], [0, 0, 10], 'colour 0 kept');
  t.equal(dac[6], [42, 21, 0], 'colour 6, through palette register 14h');
  t.equal(dac[15], [63, 63, 63], 'colour 15');
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U with INT 10h taken');
};
