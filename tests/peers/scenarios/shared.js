// Palettes as people share them, on the machine: a hex list with
// `blink off` and `border N` loaded by AUTOEXEC.BAT with /K, its bright
// backgrounds on the monitor and its border after a mode set; a JASC-PAL file
// given to the resident copy; KOVA /S read back off the disk, resident and
// not.
'use strict';
const { buildFile, Skip } = require('../lib/peer');
const F = require('../../../web/formats.js');

// DOS's order: 4 red and 12 a bright green here, so that a bright background
// cannot be taken for its blinking form.
const HEX = [
  '; a scheme as shared: #RRGGBB, DOS order (blue first)',
  '#000000 #0000AA #00AA00 #00AAAA #AA0000 #AA00AA #AA5500 #AAAAAA',
  '#555555 #5555FF #55FF55 #55FFFF #00FF00 #FF55FF #FFFF55 #FFFFFF',
  'blink off',
  'border 9',
  '',
].join('\r\n');
const JASC = ['JASC-PAL', '0100', '17', ...Array.from({ length: 17 }, (_, i) => `${i * 15} ${255 - i * 15} ${i * 7}`), ''].join('\r\n');

module.exports = async function (peer, t) {
  const hex = F.read(Buffer.from(HEX));
  const jasc = F.read(Buffer.from(JASC));
  const files = {
    'KOVA.COM': buildFile('KOVA.COM'),
    'TDUMP.COM': buildFile('TDUMP.COM'),
    'TMODE.COM': buildFile('TMODE.COM'),
    'TATTR.COM': buildFile('TATTR.COM'),
    'SCHEME.HEX': Buffer.from(HEX),
    'PIXEL.PAL': Buffer.from(JASC),
  };
  await peer.boot({ files, autoexec: ['KOVA.COM /K /Q SCHEME.HEX'] });
  t.equal(await peer.dac(), hex.colours, 'the hex list\'s colours, from AUTOEXEC.BAT');
  let a = await peer.attributes();
  t.equal(a.blink, false, 'blink off');
  t.equal(a.overscan, a.palette[9], 'the border is colour 9');

  // A mode set: /K brings the colours, the blink state and the border back.
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'a mode set');
  t.equal(await peer.dac(), hex.colours, 'the colours after the mode set');
  a = await peer.attributes();
  t.equal([a.blink, a.overscan], [false, a.palette[9]], 'blink off and border 9 after the mode set');

  // Bright backgrounds: every cell C7h shows colour 12 behind it, not 4.
  await peer.command('TATTR.COM C7');
  const s = await peer.screen();
  const blank = (c) => c.ch === 0x20 || c.ch === 0;
  const row = s.cells.findIndex((r) => r.every((c) => c.attr === 0xc7) && r.some(blank));
  t.ok(row >= 0, 'a row of cells C7h');
  let picture = null;
  try {
    picture = await peer.picture();
  } catch (e) {
    if (!(e instanceof Skip)) throw e;
  }
  if (picture) {
    // A blank cell's pixel. (QEMU draws 16 background colours whatever the
    // blink bit says: there the attribute controller's register tells.)
    const cw = picture.width / 80;
    const ch = picture.height / s.rows.length;
    const col = s.cells[row].findIndex(blank);
    const at = ((row * ch + 1) * picture.width + col * cw + 1) * 3;
    const [r, g, b] = picture.rgb.subarray(at, at + 3);
    t.ok(g > 200 && r < 60 && b < 60, `the background is colour 12, bright green (saw ${r} ${g} ${b})`);
  }
  await peer.command('TATTR.COM 07');

  // A JASC-PAL file through the resident copy: the first 16 of its 17.
  t.equal(await peer.run('KOVA.COM /Q PIXEL.PAL'), { code: 0 }, 'KOVA PIXEL.PAL while resident');
  t.equal(await peer.dac(), jasc.colours, 'the JASC-PAL file\'s first 16 colours');

  // KOVA /S: what the screen shows, in KOVA's own format, read back off the
  // disk; resident, and after KOVA /U.
  t.equal(await peer.run('KOVA.COM /S /Q SAVED.PAL'), { code: 0 }, 'KOVA /S while resident');
  const saved = F.read(await peer.readFile('SAVED.PAL'));
  t.equal(saved.format, 'kova', '/S writes KOVA\'s own format');
  t.equal(saved.colours, jasc.colours, '/S: the colours on the screen');
  t.equal(await peer.run('KOVA.COM /U /Q'), { code: 0 }, 'KOVA /U');
  t.equal(await peer.run('KOVA.COM /S /Q LATER.PAL'), { code: 0 }, 'KOVA /S without a resident copy');
  t.equal(F.read(await peer.readFile('LATER.PAL')).colours, jasc.colours, '/S without a resident copy: the same colours');
};
