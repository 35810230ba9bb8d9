#!/usr/bin/env node
// node resident_cpp.js KOVA.map base.h: the C++ functions that the link keeps
// in the resident code (the .text output section, below the stack) are
// exactly those that base.h lists, file by file, under "Lifetime". A
// function that becomes resident without joining the list, or one listed
// that the link no longer keeps there, fails with its name.
'use strict';
const fs = require('fs');

const [mapFile, header] = process.argv.slice(2);
if (!mapFile || !header) {
  console.error('usage: resident_cpp.js KOVA.map base.h');
  process.exit(2);
}

// The plain name of a function from its section: C names as they are,
// C++ names from their mangling (_Z, an optional anonymous namespace, then
// the length and the name).
function plainName(section) {
  let s = section.replace(/^\.text\./, '');
  if (!s.startsWith('_Z')) return s;
  s = s.slice(2).replace(/^N12_GLOBAL__N_1/, '');
  const m = /^(\d+)/.exec(s);
  return m ? s.substr(m[1].length, Number(m[1])) : s;
}

// The input sections of the .text output section that come from C++ objects.
const kept = new Set();
let inText = false;
let pending = null;
for (const line of fs.readFileSync(mapFile, 'latin1').split('\n')) {
  if (/^\.\S+/.test(line)) inText = line.startsWith('.text ');
  if (!inText) continue;
  const alone = /^ (\.text\S*)\s*$/.exec(line);
  if (alone) {
    pending = alone[1];
    continue;
  }
  const m = /^ (\.text\S*)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+\.cpp\.o)$/.exec(line);
  if (m) {
    const section = m[1] || pending;
    if (parseInt(m[2], 16) > 0 && section !== '.text') {
      const file = m[3].replace(/^.*\/dosobj\/(src\/)?/, '').replace(/\.o$/, '');
      kept.add(`${file}: ${plainName(section)}`);
    }
  }
  pending = null;
}
if (!kept.size) throw new Error(`${mapFile}: no resident C++ found`);

// The list in base.h: comment lines "//   FILE: NAME NAME ...".
const listed = new Set();
for (const line of fs.readFileSync(header, 'utf8').split('\n')) {
  const m = /^\/\/   (\S+\.cpp): (.+)$/.exec(line);
  if (m) for (const name of m[2].trim().split(/\s+/)) listed.add(`${m[1]}: ${name}`);
}

const added = [...kept].filter((k) => !listed.has(k));
const gone = [...listed].filter((k) => !kept.has(k));
for (const a of added) console.log(`resident but not listed in base.h: ${a}`);
for (const g of gone) console.log(`listed in base.h but not resident: ${g}`);
if (added.length || gone.length) {
  console.log('mark start-up code KOVA_STARTUP, or list what must stay resident in base/base.h');
  process.exit(1);
}
console.log(`${kept.size} resident C++ functions, as base.h lists them`);
