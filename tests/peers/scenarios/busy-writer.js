// The hot key over a program that keeps DOS busy writing a file record by
// record: the window opens between the program's DOS calls, while DOS is
// free, never inside one, and after Enter the program finishes with every
// record of its file in order.
'use strict';
const { Skip, waitFor, buildFile } = require('../lib/peer');
const { windowOpen, until } = require('../lib/window');

const RECORDS = 300;
const HELD = 10; // ticks the window stays open

function record(k) {
  const r = Buffer.alloc(64, '.');
  r.write(`record ${String(k).padStart(5, '0')} of ${String(RECORDS).padStart(5, '0')} `, 'latin1');
  r.write('\r\n', 62, 'latin1');
  return r;
}

module.exports = async function (peer, t) {
  if (!peer.ticks) throw new Skip('the driver cannot read the BIOS tick count');
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TWRITE.COM': buildFile('TWRITE.COM') } });
  t.equal(await peer.run('kova'), { code: 0 }, 'KOVA going resident');
  await peer.keys(`t w r i t e space ${[...String(RECORDS)].join(' ')} enter`);
  const says = (text) => (s) => s.rows.some((r) => r.startsWith(text));
  await until(peer, 'TWRITE writing', says('TWRITE writing'));
  await peer.keys('ctrl+rshift+p');
  const open = await until(peer, 'the window over TWRITE', windowOpen);
  t.ok(!open.rows.some((r) => r.startsWith('TWRITE done')), 'TWRITE still running when the window opened');
  const from = await peer.ticks();
  await waitFor(async () => (await peer.ticks()) >= from + HELD, { what: `${HELD} ticks with the window open` });
  await peer.keys('enter');
  await until(peer, 'TWRITE done', says('TWRITE done'), 30);
  await peer.prompt();

  const file = await peer.readFile('RECORDS.TXT');
  t.ok(file, 'RECORDS.TXT written');
  t.equal(file.length, RECORDS * 64, 'bytes in RECORDS.TXT');
  for (let k = 1; k <= RECORDS; ++k) {
    const at = (k - 1) * 64;
    if (!file.subarray(at, at + 64).equals(record(k))) {
      t.equal(file.subarray(at, at + 64).toString('latin1'), record(k).toString('latin1'), `record ${k} of RECORDS.TXT`);
    }
  }
  const summary = String(await peer.readFile('WRITER.TXT'));
  t.log(summary.trim());
  const m = /^records (\d+) stall (\d+) busy (\d+) inside (\d+) between (\d+)/.exec(summary);
  t.ok(m, `WRITER.TXT: ${summary}`);
  t.ok(Number(m[2]) >= HELD, `the window held TWRITE (${m[2]} ticks without a DOS call ending, the window's ${HELD})`);
  // One tick may find DOS busy: the one that fell in the DOS call that was
  // ending when the window opened.
  t.ok(Number(m[3]) <= 2, `DOS was free while the window held TWRITE (ticks with InDOS set: ${m[3]} of ${m[2]})`);
};
