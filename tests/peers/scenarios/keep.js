// /K on a real video BIOS: KOVA loaded with a palette file and /K; another
// program sets mode 03h, which puts the BIOS's standard colours back, and
// KOVA writes the kept ones into the DAC registers the new palette names.
// Without /K the same mode set leaves the standard colours. And the mode set
// returns every register as the BIOS alone returns it: TREGS.COM sets known
// values in all of them (upper halves, segments, flags) and shows what came
// back.
'use strict';
const path = require('path');
const { buildFile } = require('../lib/peer');

const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');

// TREGS.COM's four lines at the top of the cleared screen.
async function registers(peer, t, what) {
  t.equal(await peer.run('TREGS.COM 03'), { code: 0 }, `TREGS.COM ${what}`);
  return (await peer.screen()).rows.slice(0, 4).map((r) => r.trimEnd());
}

module.exports = async function (peer, t) {
  await peer.boot({
    files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TMODE.COM': buildFile('TMODE.COM'), 'TREGS.COM': buildFile('TREGS.COM'), 'MY.PAL': GOOD },
  });
  const bios = await registers(peer, t, 'without KOVA');
  t.ok(/^EAX=A1A200[0-9A-F]{2} EBX=B1B2B3B4 ECX=C1C2C3C4$/.test(bios[0]), `the BIOS's registers: ${bios.join(' / ')}`);
  t.equal(bios.slice(1), ['EDX=D1D2D3D4 ESI=51525354 EDI=61626364', 'EBP=71727374 SS-CS=0000 SP=FFFE FL=0AD7', 'DS=DCBA ES=ABCD FS=F5F5 GS=6767'], "the BIOS's registers");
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
  t.equal(await registers(peer, t, 'with KOVA /K'), bios, 'the registers after a mode set through /K, as from the BIOS');
  t.equal((await peer.dac())[0], [0, 0, 10], 'colour 0 kept after TREGS.COM');
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U with INT 10h taken');
};
