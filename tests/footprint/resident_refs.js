#!/usr/bin/env node
// node resident_refs.js KOVA.elf: fails when code of the part kept resident
// (below __stack_top) calls, jumps to, or reads or writes anything of the
// start-up part above it, which is given back at going resident and
// overwritten by the next program. The entry's jump into the start-up is
// the one reference allowed. Needs objdump (binutils); exit 77 without it.
'use strict';
const { execFileSync } = require('child_process');

function run(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: 'latin1', maxBuffer: 64 << 20 });
  } catch (e) {
    if (e.code === 'ENOENT') {
      console.log(`skipped: ${cmd} is not installed`);
      process.exit(77);
    }
    throw e;
  }
}

const elf = process.argv[2];
if (!elf) {
  console.error('usage: resident_refs.js KOVA.elf');
  process.exit(2);
}

// Every symbol: its address, and which ones name code or data of the start-up.
// Absolute symbols (a, A) are the linker's marks and NASM's offsets.
const symbols = new Map();
const placed = new Map();
for (const line of run('nm', ['-n', elf]).split('\n')) {
  const m = /^([0-9a-f]+) (\w) (\S+)$/.exec(line);
  if (!m) continue;
  symbols.set(m[3], parseInt(m[1], 16));
  if (!'aA'.includes(m[2])) placed.set(m[3], { at: parseInt(m[1], 16), data: 'bBdDrRvV'.includes(m[2]) });
}
const top = symbols.get('__stack_top');
const end = symbols.get('__startup_end');
if (top === undefined || end === undefined) throw new Error(`${elf}: no __stack_top or __startup_end`);
const startupAt = new Map();
const startupData = new Set();
for (const [name, { at, data }] of placed) {
  if (at < top || at >= end) continue;
  startupAt.set(at, name);
  if (data) startupData.add(at);
}

// The resident code: the .text section, disassembled as 16-bit code.
const bad = [];
let where = '?';
for (const line of run('objdump', ['-d', '-M', 'intel,i8086', '-j', '.text', elf]).split('\n')) {
  const label = /^[0-9a-f]+ <([^>]+)>:$/.exec(line);
  if (label) {
    where = label[1];
    continue;
  }
  const m = /^\s*([0-9a-f]+):\t[0-9a-f ]+\t(.*)$/.exec(line);
  if (!m || where === '_start') continue;
  const text = m[2];
  const refs = [];
  // Direct calls and jumps: "call 3f2a <name>".
  const branch = /^(?:data32\s+)?(?:call|j\w+)\w*\s+([0-9a-f]+) </.exec(text);
  if (branch) refs.push(parseInt(branch[1], 16));
  // Memory operands: any displacement into the start-up part.
  for (const d of text.matchAll(/\[[^\]]*?0x([0-9a-f]+)\]|[c-gs]s:0x([0-9a-f]+)/g)) refs.push(parseInt(d[1] || d[2], 16));
  // Immediates: only the address of start-up data, loaded or pushed (DOS
  // function numbers such as 0x3523 fall into that range as well).
  const imm = /^(?:data32\s+)?(?:mov\s+[a-z]+,|push\w*\s+)0x([0-9a-f]+)$/.exec(text);
  if (imm && startupData.has(parseInt(imm[1], 16))) refs.push(parseInt(imm[1], 16));
  for (const v of refs) {
    if (v >= top && v < end) bad.push(`${where} at ${m[1]}: ${text.trim()} (${startupAt.get(v) || 'start-up part'})`);
  }
}
if (bad.length) {
  console.log(`resident code refers to the start-up part (${top.toString(16)}h to ${end.toString(16)}h):`);
  for (const b of bad.slice(0, 20)) console.log(`  ${b}`);
  process.exit(1);
}
console.log(`resident code below ${top.toString(16)}h refers to nothing of the start-up part`);
