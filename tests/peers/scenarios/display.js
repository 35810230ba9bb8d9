// KOVA /K beside DISPLAY (code pages on the VGA: it takes INT 10h and loads
// the selected code page's font after every mode set), loaded before KOVA and
// after it in AUTOEXEC.BAT order, with code page 850 prepared and selected.
// A mode set by a program brings back both DISPLAY's font (the glyphs on the
// monitor's picture are 850's, not the video BIOS's 437) and KOVA's kept
// colours. Unloading KOVA is complete when DISPLAY came first (and DISPLAY
// still loads its font), refused with everything working when DISPLAY came
// after and holds INT 10h.
'use strict';
const path = require('path');
const fs = require('fs');
const { Skip, buildFile } = require('../lib/peer');
const { neighbours } = require('../lib/neighbours');

const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');
const STANDARD = [
  [0, 0, 0], [0, 0, 42], [0, 42, 0], [0, 42, 42], [42, 0, 0], [42, 0, 42], [42, 21, 0], [42, 42, 42],
  [21, 21, 21], [21, 21, 63], [21, 63, 21], [21, 63, 63], [63, 21, 21], [63, 21, 63], [63, 63, 21], [63, 63, 63],
];
const palette = (file) =>
  String(fs.readFileSync(file))
    .split(/\r?\n/)
    .map((l) => l.replace(/;.*/, '').trim())
    .filter((l) => l)
    .map((l) => l.split(/\s+/).map(Number));

// Characters whose glyphs differ between code pages 437 and 850 (¢ ø, ¥ Ø,
// ƒ ×, ╒ ı, ╓ Í).
const SAMPLE = Buffer.from([0x9b, 0x9d, 0x9f, 0xd5, 0xd6]);

const DISPLAY = ['DISPLAY CON=(EGA,437,1)', 'MODE CON CP PREPARE=((850) A:\\EGA.CPX)', 'MODE CON CP SELECT=850'];
const CASES = [{ displayFirst: true }, { displayFirst: false }];

module.exports = async function (peer, t) {
  if (typeof peer.picture !== 'function') throw new Skip('the driver shows no monitor picture');
  const programs = neighbours('DISPLAY.EXE', 'EGA.CPX', 'MODE.COM');
  const kept = palette(GOOD);
  const files = { ...programs, 'KOVA.COM': buildFile('KOVA.COM'), 'TMODE.COM': buildFile('TMODE.COM'), 'MY.PAL': GOOD, 'G.TXT': Buffer.concat([SAMPLE, Buffer.from('\r\n')]) };

  // The glyphs of SAMPLE as the monitor shows them: a string of lit and
  // dark pixels a character, told by the pixel of a blank cell.
  const glyphs = async (name) => {
    await peer.command('type G.TXT');
    const s = await peer.screen();
    const row = s.cells.findIndex((r) => SAMPLE.every((ch, i) => r[i].ch === ch));
    t.ok(row >= 0, `${name}: TYPE shows the sample`);
    const p = await peer.picture();
    const cw = p.width / 80;
    const ch = p.height / s.rows.length;
    const at = (x, y) => p.rgb.readUIntBE((y * p.width + x) * 3, 3);
    const blank = at(SAMPLE.length * cw + 1, row * ch + 1);
    return [...SAMPLE].map((_, i) => {
      let bits = '';
      for (let y = 0; y < ch; ++y) for (let x = 0; x < 8; ++x) bits += at(i * cw + x, row * ch + y) === blank ? '.' : '#';
      return bits;
    });
  };

  // Without DISPLAY: the video BIOS's font, and KOVA's colours after a mode set.
  await peer.boot({ files, autoexec: ['KOVA.COM /K /Q MY.PAL'] });
  t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, 'a mode set without DISPLAY');
  const rom = await glyphs('without DISPLAY');
  t.equal(await peer.dac(), kept, 'KOVA\'s kept colours after the mode set, without DISPLAY');

  for (const c of CASES) {
    const name = `DISPLAY ${c.displayFirst ? 'before' : 'after'} KOVA /K`;
    const kova = 'KOVA.COM /K /Q MY.PAL';
    await peer.boot({ files, autoexec: c.displayFirst ? [...DISPLAY, kova] : [kova, ...DISPLAY] });

    const status = async (when) => {
      await peer.command('MODE CON CP');
      t.ok((await peer.screen()).rows.some((r) => /Active codepage for device CON is 850/.test(r)), `${name}: code page 850 selected ${when}`);
    };

    const chosen = await glyphs(name);
    await status('after SELECT');
    t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, `${name}: a mode set`);
    t.equal(await glyphs(name), chosen, `${name}: code page 850's glyphs after the mode set`);
    t.equal(await peer.dac(), kept, `${name}: KOVA's kept colours after the mode set`);
    await status('after the mode set');

    if (c.displayFirst) {
      t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, `${name}: KOVA /U`);
      t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, `${name}: a mode set after KOVA /U`);
      t.equal(await glyphs(name), chosen, `${name}: code page 850's glyphs after KOVA /U and a mode set`);
      t.equal(await peer.dac(), STANDARD, `${name}: the standard colours after KOVA /U and a mode set`);
    } else {
      t.equal(await peer.run('KOVA.COM /U'), { code: 1 }, `${name}: KOVA /U refused, INT 10h held by DISPLAY`);
      t.equal(await peer.run('TMODE.COM 03'), { code: 0 }, `${name}: a mode set after the refused /U`);
      t.equal(await glyphs(name), chosen, `${name}: code page 850's glyphs after the refused /U and a mode set`);
      t.equal(await peer.dac(), kept, `${name}: the kept colours after the refused /U and a mode set`);
    }

    // The glyphs are 850's, not the video BIOS's.
    t.equal(chosen.map((g, i) => g === rom[i]), [false, false, false, false, false], `${name}: which glyphs of 850 the video BIOS's font shares`);
    t.log(`${name}: passed`);
  }
};
