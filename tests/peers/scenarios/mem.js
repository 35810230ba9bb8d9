// MEM /C names KOVA, and its count agrees with TFOOT.COM's independent count
// of the blocks KOVA's PSP owns: MEM counts each block with its 16-byte
// header, TFOOT the paragraphs inside the blocks. Loaded plainly and with /K,
// with the kernel low and in the HMA (HimemX, DOS=HIGH).
'use strict';
const fs = require('fs');
const { buildFile } = require('../lib/peer');
const { neighbours, HIGH } = require('../lib/neighbours');

function symbol(map, name) {
  const m = new RegExp(`^\\s+0x([0-9a-f]+)\\s+${name} = `, 'm').exec(map);
  if (!m) throw new Error(`${name} is not in KOVA.map`);
  return parseInt(m[1], 16);
}

const CASES = [
  { start: 'KOVA.COM', high: false },
  { start: 'KOVA.COM /K', high: true },
];

module.exports = async function (peer, t) {
  const map = fs.readFileSync(buildFile('dosobj/KOVA.map'), 'latin1');
  const hex = (v) => v.toString(16).toUpperCase();
  const stack = `${hex(symbol(map, '__stack_bottom'))} ${hex(symbol(map, '__stack_top'))}`;
  const files = { ...neighbours('MEM.EXE', 'HIMEMX.EXE'), 'KOVA.COM': buildFile('KOVA.COM'), 'TFOOT.COM': buildFile('TFOOT.COM') };
  for (const c of CASES) {
    const name = `${c.start}${c.high ? ', the kernel in the HMA' : ''}`;
    await peer.boot({ files, config: c.high ? HIGH : [] });
    t.equal(await peer.run(c.start), { code: 0 }, `${name}: going resident`);
    t.equal(await peer.run(`TFOOT.COM ${stack}`), { code: 0 }, `${name}: TFOOT.COM`);
    const foot = /^blocks (\d+) paragraphs (\d+) bytes (\d+)/.exec(String(await peer.readFile('FOOT.TXT')));
    t.ok(foot, `${name}: FOOT.TXT`);
    const [blocks, paragraphs, bytes] = foot.slice(1).map(Number);
    t.equal(bytes, paragraphs * 16, `${name}: TFOOT's bytes are its paragraphs`);

    await peer.command('MEM /C > MEM.TXT');
    const mem = String(await peer.readFile('MEM.TXT'));
    t.equal(/resident in the high memory area/.test(mem), c.high, `${name}: MEM on where the kernel is`);
    const row = /^\s*KOVA\s+([\d,]+)\s+\(\d+K\)\s+([\d,]+)\s+\(\d+K\)\s+([\d,]+)\s+\(\d+K\)/m.exec(mem);
    t.ok(row, `${name}: MEM /C names KOVA: ${mem.split(/\r?\n/).filter((l) => /KOVA/.test(l)).join(' / ') || mem.slice(0, 400)}`);
    const [total, conventional, upper] = row.slice(1).map((v) => Number(v.replace(/,/g, '')));
    t.log(`${name}: MEM /C ${total} bytes, TFOOT ${blocks} block(s) ${paragraphs} paragraphs ${bytes} bytes`);
    t.equal({ total, conventional, upper }, { total: bytes + 16 * blocks, conventional: bytes + 16 * blocks, upper: 0 }, `${name}: MEM /C's count, TFOOT's bytes and a 16-byte header a block`);
  }
};
