// The shared table of palette files (tests/formats/TABLE), the rows KOVA.COM
// reads, run on the machine: a good file sets its 16 colours (read back from
// the DAC), a bad one is refused with errorlevel 2 and the reason the page
// gives too, naming the file and the line, the colours as before. Also the
// KOVA.PAL the web page writes and the palettes of its gallery.
'use strict';
const fs = require('fs');
const path = require('path');
const { buildFile } = require('../lib/peer');
const { readTable } = require('../../formats/table.js');
const F = require('../../../web/formats.js');

const GALLERY = path.resolve(__dirname, '../../../web/gallery');

module.exports = async function (peer, t) {
  const rows = readTable().filter((r) => r.readBy.includes('kova'));
  t.ok(rows.length >= 5, 'rows KOVA reads in the table');
  const files = { 'KOVA.COM': buildFile('KOVA.COM'), 'TDUMP.COM': buildFile('TDUMP.COM') };
  const cases = [];
  for (const [i, row] of rows.entries()) {
    // Its own name on drive C:, or, where two folders hold one name, T and its row.
    let name = path.basename(row.file).toUpperCase();
    if (files[name]) name = `T${i}${path.extname(name)}`;
    files[name] = row.path;
    cases.push({ name, what: row.file, ...row });
  }
  // What the page's Download gives, for the table's first palette.
  const first = rows.find((r) => !r.refused);
  files['WRITTEN.PAL'] = Buffer.from(F.write({ colours: first.colours, blink: true, border: 0 }));
  cases.push({ name: 'WRITTEN.PAL', what: 'the page\'s KOVA.PAL', colours: first.colours });
  for (const g of fs.existsSync(GALLERY) ? fs.readdirSync(GALLERY).filter((n) => /\.PAL$/.test(n)) : []) {
    files[g] = path.join(GALLERY, g);
    cases.push({ name: g, what: `web/gallery/${g}`, colours: F.read(fs.readFileSync(path.join(GALLERY, g))).colours });
  }
  await peer.boot({ files });

  // Refusals first, before KOVA is resident, then again while it is.
  const order = [...cases.filter((c) => c.refused), ...cases.filter((c) => !c.refused), ...cases.filter((c) => c.refused)];
  let colours = null;
  let before = await peer.attributes();
  for (const c of order) {
    const { code } = await peer.run(`KOVA.COM ${c.name}`);
    if (c.refused) {
      t.equal(code, 2, `${c.what}: errorlevel`);
      // "NAME line 3: ...", "NAME offset 17: ...", or "NAME: ..." where no
      // place can be named.
      const said = /^(line|offset) \d+:/.test(c.refused) ? `${c.name} ${c.refused}` : `${c.name}: ${c.refused}`;
      const screen = await peer.screen();
      t.ok(screen.rows.some((r) => r.trimEnd().endsWith(said)), `${c.what}: "${said}" on the screen (${screen.rows.filter((r) => r.trim()).slice(-3).join(' / ')})`);
      if (colours) t.equal(await peer.dac(), colours, `${c.what}: the colours unchanged`);
    } else {
      t.equal(code, 0, `${c.what}: errorlevel`);
      colours = c.colours;
      t.equal(await peer.dac(), colours, `${c.what}: the 16 colours in the DAC`);
      // blink off and border N: bright backgrounds, and the border shows
      // colour N (the overscan register names colour N's DAC register). A
      // file without them leaves both as they were.
      const a = await peer.attributes();
      if (c.blink === false) t.equal(a.blink, false, `${c.what}: blink off`);
      else t.equal(a.blink, before.blink, `${c.what}: the blink state as it was`);
      if (c.border) t.equal(a.overscan, a.palette[c.border], `${c.what}: the border is colour ${c.border}`);
      else t.equal(a.overscan, before.overscan, `${c.what}: the border as it was`);
      before = a;
    }
  }
};
