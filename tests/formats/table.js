// TABLE of this folder as data, for the tests that run it (the page's
// readers under Node, KOVA.COM on the peers, the page in Chromium).
'use strict';
const fs = require('fs');
const path = require('path');

const DIR = __dirname;

// 16 [r, g, b] of an .RGB file: "R G B" lines, ";" comments.
function readRgb(name) {
  const colours = fs.readFileSync(path.join(DIR, name), 'latin1').split('\n')
    .map((l) => l.replace(/;.*/, '').trim()).filter((l) => l).map((l) => l.split(/\s+/).map(Number));
  if (colours.length !== 16 || colours.some((c) => c.length !== 3)) throw new Error(`${name}: not 16 R G B lines`);
  return colours;
}

// [{ file, path, format, readBy: ['kova', 'page'], refused: message | null,
//    colours, blink, border }]
function readTable() {
  const rows = [];
  fs.readFileSync(path.join(DIR, 'TABLE'), 'utf8').split('\n').forEach((line, i) => {
    if (!line.trim() || line.trim().startsWith('#')) return;
    const m = /^(\S+)\s+(\S+)\s+(\S+)\s+(.*?)\s*$/.exec(line);
    if (!m) throw new Error(`TABLE line ${i + 1}: four columns wanted`);
    const row = { file: m[1], path: path.join(DIR, m[1]), format: m[2], readBy: m[3].split(','), refused: null,
      colours: null, blink: true, border: 0 };
    const expected = m[4];
    if (expected.startsWith('refused ')) {
      row.refused = expected.slice('refused '.length);
    } else {
      const words = expected.split(/\s+/);
      row.colours = readRgb(words.shift());
      while (words.length) {
        const [k, v] = words.splice(0, 2);
        if (k === 'blink' && (v === 'on' || v === 'off')) row.blink = v === 'on';
        else if (k === 'border' && /^\d+$/.test(v)) row.border = Number(v);
        else throw new Error(`TABLE line ${i + 1}: ${k} ${v}?`);
      }
    }
    rows.push(row);
  });
  return rows;
}

module.exports = { readTable, readRgb, DIR };
