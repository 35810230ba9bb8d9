// The page's palette readers and writer (web/formats.js), under Node's test
// runner: the shared table of fixtures (tests/formats/TABLE), the rounding of
// 8-bit values, what a terminal scheme's colours become, and KOVA.PAL as the
// page writes it.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');

const F = require('../../web/formats.js');
const TABLE_DIR = path.resolve(__dirname, '../formats');
const { readTable, readRgb } = require('../formats/table.js');

test('every fixture of the table the page reads gives its colours or its refusal', async (t) => {
  const rows = readTable().filter((r) => r.readBy.includes('page'));
  assert.ok(rows.length > 30, `the table has ${rows.length} rows for the page`);
  for (const row of rows) {
    await t.test(row.file, () => {
      const bytes = fs.readFileSync(path.join(TABLE_DIR, row.file));
      assert.strictEqual(F.detect(bytes), row.format, 'the format told from the content');
      if (row.refused) {
        assert.throws(() => F.read(bytes), (e) => e instanceof F.FormatError && e.message === row.refused);
        return;
      }
      const p = F.read(bytes);
      assert.strictEqual(p.format, row.format);
      assert.deepStrictEqual(p.colours, row.colours);
      assert.strictEqual(p.blink, row.blink, 'blink');
      assert.strictEqual(p.border, row.border, 'border');
    });
  }
});

test('8 bits become 6 by (v * 63 + 127) / 255 in every reader', () => {
  // value: 6 bits. 2 and 3, 127 and 128, 252 and 253 lie either side of a step.
  const cases = [[0, 0], [2, 0], [3, 1], [127, 31], [128, 32], [170, 42], [252, 62], [253, 63], [255, 63]];
  for (const [v, want] of cases) {
    assert.strictEqual(F.to6(v), want, `to6(${v})`);
    const hex = v.toString(16).padStart(2, '0');
    const list = Array(16).fill(`#${hex}0000`).join('\n');
    assert.deepStrictEqual(F.read(list).colours[5], [want, 0, 0], `hex list ${hex}`);
    const jasc = `JASC-PAL\r\n0100\r\n16\r\n${Array(16).fill(`0 ${v} 0`).join('\r\n')}\r\n`;
    assert.deepStrictEqual(F.read(jasc).colours[9], [0, want, 0], `JASC-PAL ${v}`);
    // Reds differ, or a bright colour would be made from its normal one.
    const xres = Array.from({ length: 16 }, (_, i) => `*color${i}: #${(i * 8).toString(16).padStart(2, '0')}00${hex}`).join('\n');
    assert.strictEqual(F.read(xres).colours[15][2], want, `Xresources ${hex}`);
  }
});

test('a terminal scheme: ANSI order becomes the VGA order, background and foreground colours 0 and 7', () => {
  const scheme = fs.readFileSync(path.join(TABLE_DIR, 'wt/SCHEME.json'));
  assert.deepStrictEqual(F.read(scheme, { backgroundForeground: false }).colours, readRgb('SCHEME-NOBGFG.RGB'));
  // Red (ANSI 1) is DOS colour 4, blue (ANSI 4) colour 1, yellow (ANSI 3) colour 6.
  const s = JSON.parse(scheme.toString());
  const six = (h) => [1, 3, 5].map((i) => F.to6(parseInt(h.slice(i, i + 2), 16)));
  const p = F.read(scheme);
  assert.deepStrictEqual(p.colours[4], six(s.red));
  assert.deepStrictEqual(p.colours[1], six(s.blue));
  assert.deepStrictEqual(p.colours[6], six(s.yellow));
  assert.deepStrictEqual(p.colours[14], six(s.brightYellow));
  assert.deepStrictEqual(p.colours[0], six(s.background));
  assert.deepStrictEqual(p.colours[7], six(s.foreground));
  assert.ok(p.notes.some((n) => /1<->4/.test(n)), 'the mapping is said');
  // Without a background and foreground, the scheme's black and white stay.
  delete s.background;
  delete s.foreground;
  assert.deepStrictEqual(F.read(JSON.stringify(s)).colours, readRgb('SCHEME-NOBGFG.RGB'));
});

test('a bright colour a scheme repeats from its normal one is made brighter, as the VGA does', () => {
  const base = Array.from({ length: 16 }, (_, i) => `*color${i}: #${(i * 16).toString(16).padStart(2, '0')}0000`);
  base[9] = '*color9: #100000'; // bright red = red (ANSI 1): 4 + 21
  base[15] = '*color15: #700000'; // bright white = white (ANSI 7): 28 + 21
  base[12] = '*color12: #ff0000'; // bright blue made from a red (#40) of 16 stays as given
  const p = F.read(base.join('\n'));
  assert.deepStrictEqual(p.colours[12], [25, 21, 21], 'bright red (VGA 12) from red (VGA 4) 4 0 0');
  assert.deepStrictEqual(p.colours[15], [49, 21, 21], 'white from light grey 28 0 0');
  assert.deepStrictEqual(p.colours[9], [63, 0, 0], 'light blue as the scheme gives it');
  assert.ok(p.notes.some((n) => /12, 15/.test(n)), `the page says which: ${p.notes}`);
});

test('KOVA.PAL as the page writes it: CRLF, 16 lines, read back the same, extras as KOVA reads them', () => {
  const colours = readRgb('OWN.RGB');
  assert.strictEqual(F.KOVA_READS_EXTRAS, true, 'KOVA.COM reads blink and border lines');
  const bytes = F.write({ colours, blink: true, border: 0 });
  const text = Buffer.from(bytes).toString('latin1');
  assert.ok(!/[^\r]\n/.test(text) && text.endsWith('\r\n'), 'every line ends CR LF');
  const older = Buffer.from(F.write({ colours, blink: false, border: 5 }, { extras: false })).toString('latin1');
  assert.ok(!/blink|border/.test(older), `no blink or border line for a KOVA that cannot read them: ${older}`);
  assert.strictEqual(text.split('\r\n').filter((l) => /^\s*\d/.test(l)).length, 16);
  const back = F.read(bytes);
  assert.strictEqual(back.format, 'kova');
  assert.deepStrictEqual(back.colours, colours);

  const extras = F.read(F.write({ colours, blink: false, border: 5 }));
  assert.deepStrictEqual([extras.blink, extras.border], [false, 5], 'written and read back');
  const standard = Buffer.from(F.write({ colours, blink: true, border: 0 })).toString('latin1');
  assert.ok(!/blink|border/.test(standard), 'the standard blink and border are never written');
});

test('files that are no palette are refused with what is wrong', () => {
  const cases = [
    ['', 'line 1: only 0 colours, 16 wanted'],
    ['0;0;0\r\n', 'line 1: only 1 value, 3 wanted'],
    ['; one colour\r\n1 2 3\r\n', 'line 3: only 1 colour, 16 wanted'],
    ['{"black": "#000000"}', 'red is missing'],
    ['blink maybe\n', 'line 1: blink wants on or off'],
    ['JASC-PAL\n0100\nsixteen\n', 'line 3: sixteen is not a count of colours'],
    [Buffer.from([0, 1, 2, 3, 200, 5]), '6 bytes, a binary palette has 48'],
  ];
  for (const [input, message] of cases) {
    assert.throws(() => F.read(input), (e) => e instanceof F.FormatError && e.message === message, JSON.stringify(message));
  }
});
