// The window in the text modes of 50 and 28 rows that MODE CON LINES=N sets,
// and in 25 again: drawn at rows 8 to 16, edits work, and every cell it
// covered and the cursor come back on Esc and on Enter. (43 rows: MODE says
// "Could only set 50 rows, not 43" with QEMU's video BIOS.)
'use strict';
const { buildFile } = require('../lib/peer');
const { neighbours } = require('../lib/neighbours');
const { windowOpen, windowValues, until } = require('../lib/window');

const ROWS = [50, 28, 25];

module.exports = async function (peer, t) {
  const text = Array.from({ length: 60 }, (_, i) => `line ${String(i + 1).padStart(2, '0')} ${'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(2).slice(i % 36, (i % 36) + 60)}`).join('\r\n');
  await peer.boot({ files: { ...neighbours('MODE.COM'), 'KOVA.COM': buildFile('KOVA.COM'), 'F.TXT': Buffer.from(`${text}\r\n`, 'latin1') }, autoexec: ['KOVA.COM'] });
  for (const rows of ROWS) {
    // From a full screen of 28 rows MODE's 25 leaves the cursor below the last row.
    await peer.command('cls');
    await peer.command(`MODE CON LINES=${rows}`);
    await peer.command('type F.TXT');
    const before = await peer.screen();
    t.equal(before.rows.length, rows, `rows after MODE CON LINES=${rows}`);
    t.ok(before.rows.slice(-4).some((r) => r.startsWith('line 60')) && before.rows[0].startsWith('line'), `F.TXT over all ${rows} rows: ${before.rows.slice(-4).map((r) => r.trimEnd()).join(' / ')}`);
    for (const key of ['esc', 'enter']) {
      await peer.keys('ctrl+rshift+p');
      const open = await until(peer, `the window in ${rows} rows`, (s) => windowOpen(s) && windowValues(s).every((v) => v));
      const [red, green, blue] = windowValues(open).map(Number);
      await peer.keys('right');
      await until(peer, `red up by one in ${rows} rows`, (s) => windowOpen(s) && windowValues(s).join(' ') === `${(red + 1) % 64} ${green} ${blue}`);
      await peer.keys(key);
      // The screen may be read while the cells are being put back.
      const same = (s) => JSON.stringify([s.cells, s.cursor]) === JSON.stringify([before.cells, before.cursor]);
      await until(peer, `every cell and the cursor back after ${key} in ${rows} rows`, (s) => !windowOpen(s) && same(s)).catch(async (e) => {
        const now = await peer.screen();
        const differ = now.rows.map((r, y) => (r === before.rows[y] ? null : `row ${y + 1}: ${r.trimEnd()}`)).filter((d) => d);
        throw new Error(`${e.message.split('; last seen')[0]}; cursor ${JSON.stringify(now.cursor)} (was ${JSON.stringify(before.cursor)}); ${differ.slice(0, 4).join(' / ') || 'the characters alike, attributes differ'}`);
      });
    }
  }
};
