// /K and the video modes programs set. The colour text modes 0 to 3, 40
// columns as well as 80, get the kept colours; mode 7, the monochrome mode,
// is left as the BIOS set it, and the monitor keeps its picture there (on
// QEMU a palette register read through its BIOS in mode 7 turns the picture
// off). The colours are read at the card's ports by TDUMP.COM, the picture
// from what the monitor shows.
'use strict';
const path = require('path');
const { buildFile, pictureColours } = require('../lib/peer');

const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');

// The monitor shows the prompt: more than one colour on it.
async function shows(peer, t, what) {
  const colours = pictureColours(await peer.picture());
  t.ok(colours.length > 1 && colours[1].pixels > 50, `${what}: the monitor shows a picture (${colours.length} colours)`);
}

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TMODE.COM': buildFile('TMODE.COM'), 'MY.PAL': GOOD } });
  // Mode 7 without KOVA, as this machine's BIOS sets it. On QEMU the first
  // mode set after it leaves the palette registers wrong (the BIOS resets
  // the attribute controller's flip-flop at a port that mode 7 does not
  // decode); a second one sets them right.
  t.equal(await peer.run('TMODE.COM 07'), { code: 0 }, 'mode 7 without KOVA');
  const mono = await peer.dac();
  t.equal(mono[0], [0, 0, 0], 'mode 7: colour 0 black');
  t.equal(mono[7], [42, 42, 42], 'mode 7: colour 7 grey');
  t.equal(mono[15], [63, 63, 63], 'mode 7: colour 15 white');
  await shows(peer, t, 'mode 7 without KOVA');
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'back to mode 3');
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'mode 3 once more');

  t.equal(await peer.run('KOVA.COM /K /Q MY.PAL'), { code: 0 }, 'KOVA /K with MY.PAL');
  for (const mode of ['01', '00', '02', '03']) {
    t.equal(await peer.run(`TMODE.COM ${mode}`), { code: 0 }, `mode ${mode}`);
    const dac = await peer.dac();
    t.equal(dac[0], [0, 0, 10], `mode ${mode}: colour 0 kept`);
    t.equal(dac[6], [42, 21, 0], `mode ${mode}: colour 6 through palette register 14h`);
    await shows(peer, t, `mode ${mode} with /K`);
  }
  t.equal(await peer.run('TMODE.COM 07'), { code: 0 }, 'mode 7 with /K');
  await shows(peer, t, 'mode 7 with /K');
  t.equal(await peer.dac(), mono, 'mode 7 with /K: the colours as without KOVA');
  await shows(peer, t, 'mode 7 with /K, after reading the colours');
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'back to mode 3');
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'mode 3 once more');
  t.equal((await peer.dac())[0], [0, 0, 10], 'mode 3: colour 0 kept');
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U');
};
