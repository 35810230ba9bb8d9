// KOVA beside a keyboard layout driver (KEYB GR, KEYB FR: both take INT 09h
// and INT 16h and translate the keys), loaded before KOVA and after it in
// AUTOEXEC.BAT order. In each case: keys typed to a program reading the
// console through DOS come out as the layout makes them without KOVA (letters
// moved, AltGr, dead keys, Ctrl+Z at its layout's place); the hot key, a position on the keyboard, opens the
// window and the editor's keys work; and unloading is complete when KEYB came
// first, refused with everything still working when KEYB came after and holds
// KOVA's vectors (by /U and by Alt+U U alike).
// With KEYB DV, the key that types p with Ctrl and right Shift is no hot key.
// Once a layout is loaded, only keys whose meaning both layouts keep are
// typed at the prompt: the commands are batch files with such names.
'use strict';
const { buildFile, parseDump } = require('../lib/peer');
const { neighbours } = require('../lib/neighbours');
const { LOADED, windowOpen, windowValues, hasRow, until, stateDifferences } = require('../lib/window');

const HOOKED = 'KOVA cannot be unloaded: a program loaded after it uses one of its interrupts.';

// Keys typed (US positions, as QEMU sends them) and the bytes
// the layout makes of them (code page 437), as KEYB gives them without KOVA.
const LAYOUTS = [
  {
    layout: 'GR',
    keys: 'q w y z slash lshift+2 lshift+7 rshift+p ralt+q ralt+8 semicolon equals e lshift+equals a',
    typed: 'qwzy-"/P@[\x94\x82\x85', // y and z swapped, ö, é and à by dead keys
    ctrlz: 'ctrl+y',
    last: 'y',
    lastTyped: 'z',
  },
  {
    layout: 'FR',
    keys: 'q w a z m semicolon 1 lshift+1 rshift+p ralt+0 2 lbracket e lshift+lbracket e',
    typed: 'azqw,m&1P@\x82\x88\x89', // AZERTY, digits shifted, é, ê and ë
    ctrlz: 'ctrl+w',
    last: 'a',
    lastTyped: 'q',
  },
];
// KEYB takes INT 15h (the BIOS's keyboard intercept) and INT 2Fh, and with
// /9 INT 09h too: only then does it hold one of KOVA's vectors when loaded
// after it.
const CASES = [
  { ...LAYOUTS[0], keybFirst: true },
  { ...LAYOUTS[0], keybFirst: false },
  { ...LAYOUTS[0], nine: true, keybFirst: false },
  { ...LAYOUTS[1], nine: true, keybFirst: true },
  { ...LAYOUTS[1], nine: true, keybFirst: false },
];

// None echoes its lines: an echoed line comes after a bare prompt of its
// own, which command() would take for the end of the batch file.
const BATCHES = {
  // Typed keys into CONIN.TXT.
  'TC.BAT': '@TCONIN.COM',
  // Vectors and memory blocks into STATE.TXT.
  'ST.BAT': '@TSTATE.COM',
  // The colours into DUMP.TXT.
  'TD.BAT': '@TDUMP.COM',
  'KK.BAT': '@KOVA.COM',
  // KOVA /U, and its errorlevel into UL.TXT.
  // (A shell may empty the file of `if ... echo x>FILE` when the IF fails.)
  'UU.BAT': ['@echo off', 'KOVA.COM /U', 'if errorlevel 2 goto two', 'if errorlevel 1 goto one', 'echo 0>UL.TXT', 'goto end', ':one', 'echo 1>UL.TXT', 'goto end', ':two', 'echo 2>UL.TXT', ':end'].join('\r\n'),
};

// STATE.TXT of TSTATE.COM: { vectors: { NN: 'SSSS:OOOO' }, owners: [PSP of each block] }.
function parseState(text) {
  const vectors = {};
  const owners = [];
  for (const line of String(text).split(/\r?\n/)) {
    let m = /^([0-9A-F]{2}) ([0-9A-F]{4}:[0-9A-F]{4})$/.exec(line);
    if (m) vectors[m[1]] = m[2];
    m = /^mcb [0-9A-F]{4} [0-9A-F]{4} ([0-9A-F]{4})$/.exec(line);
    if (m) owners.push(m[1]);
  }
  return { vectors, owners };
}
// The vectors that differ between two states.
const changed = (a, b) => Object.keys(b.vectors).filter((v) => a.vectors[v] !== b.vectors[v]);

module.exports = async function (peer, t) {
  const programs = neighbours('KEYB.EXE', 'KEYBOARD.SYS');
  for (const c of CASES) {
    const keyb = `KEYB ${c.layout}${c.nine ? ' /9' : ''}`;
    const name = `${keyb} ${c.keybFirst ? 'before' : 'after'} KOVA`;
    const files = { ...programs, 'KOVA.COM': buildFile('KOVA.COM'), 'TSTATE.COM': buildFile('TSTATE.COM'), 'TCONIN.COM': buildFile('TCONIN.COM') };
    for (const [batch, text] of Object.entries(BATCHES)) files[batch] = Buffer.from(`${text}\r\n`, 'latin1');
    // The vectors and blocks before KOVA (S0.TXT) and with it alone (S1.TXT).
    const kova = ['TSTATE.COM', 'copy STATE.TXT S0.TXT', 'KOVA.COM', 'TSTATE.COM', 'copy STATE.TXT S1.TXT'];
    // KEYB /9 reads port 60h and lets interrupts in before the BIOS reads
    // the same byte: the machine's clock must not let the controller's
    // next byte come between the two on a loaded host (freedos.js).
    await peer.boot({ files, autoexec: c.keybFirst ? [keyb] : [...kova, keyb], fixedClock: !!c.nine });

    // TCONIN.COM reads the typed line by DOS function 0Ah, then the layout's
    // Ctrl+Z by 01h and one more key by 08h, each after its cue.
    const typing = async (when) => {
      const cue = async (text) => {
        await until(peer, `TCONIN's ${text} ${when}`, (s) => s.cursor.col === text.length && s.rows[s.cursor.row].startsWith(text));
      };
      await peer.prompt();
      await peer.keys('t c enter');
      await cue('0A?');
      await peer.keys(c.keys, 'enter');
      await cue('01?');
      await peer.keys(c.ctrlz);
      await cue('08?');
      await peer.keys(c.last);
      await peer.prompt({ what: `the prompt after TCONIN ${when}` });
      const read = (await peer.readFile('CONIN.TXT') || Buffer.alloc(0)).toString('latin1');
      t.equal(read, `${c.typed}|\x1a|${c.lastTyped}|0\r\n`, `${name}: keys typed ${when}, as TCONIN read them`);
    };
    const state = async () => {
      await peer.command('st');
      return String(await peer.readFile('STATE.TXT'));
    };
    const unload = async () => {
      await peer.command('uu');
      return String(await peer.readFile('UL.TXT')).trim();
    };
    // The editor's keys. With /9 KEYB reads port 60h before the BIOS does;
    // on a loaded host QEMU's clock can run a millisecond between the two
    // reads, and the second byte of a grey key (E0h, then its scan code),
    // queued at once, is then there for the BIOS: the key comes twice (seen
    // 2 in 10 runs beside other tests). The keypad's keys, one byte each
    // with NumLock off, are the same editor keys.
    const k = c.nine ? { right: 'kp6', pgdn: 'kp3', down: 'kp2', end: 'kp1', pgup: 'kp9' } : { right: 'right', pgdn: 'pgdn', down: 'down', end: 'end', pgup: 'pgup' };
    // red: colour 0's red when the window opens.
    const edit = async (when, red = 0) => {
      const up = `${red + 3} 0 0`;
      await peer.keys('ctrl+rshift+p');
      await until(peer, `${name}: the window ${when}`, (s) => windowOpen(s) && windowValues(s).join(' ') === `${red} 0 0`);
      await peer.keys(`${k.right}*3`);
      await until(peer, `${name}: red of colour 0 up by three ${when}`, (s) => windowOpen(s) && windowValues(s).join(' ') === up);
      await peer.keys(k.pgdn, k.down, k.end);
      await until(peer, `${name}: green of colour 1 to 63 ${when}`, (s) => windowOpen(s) && windowValues(s).join(' ') === '0 63 42');
      await peer.keys('alt+r');
      await until(peer, `${name}: colour 1 after Alt+R ${when}`, (s) => windowOpen(s) && windowValues(s).join(' ') === '0 0 42');
      await peer.keys(k.pgup);
      await until(peer, `${name}: colour 0 again ${when}`, (s) => windowOpen(s) && windowValues(s).join(' ') === up);
      await peer.keys('enter');
      await until(peer, `${name}: the window closed ${when}`, (s) => !windowOpen(s));
      await peer.command('td');
      const dac = parseDump(await peer.readFile('DUMP.TXT')).dac;
      t.equal([dac[0], dac[1]], [[red + 3, 0, 0], [0, 0, 42]], `${name}: colours 0 and 1 as Enter kept them ${when}`);
    };
    const altUU = async (when) => {
      await peer.keys('ctrl+rshift+p');
      await until(peer, `${name}: the window ${when}`, windowOpen);
      await peer.keys('alt+u', 'u');
      await until(peer, `${name}: the window closed by Alt+U U ${when}`, (s) => !windowOpen(s));
      await peer.prompt();
    };

    if (c.keybFirst) {
      // Without KOVA, then with it, then after each way of unloading it.
      await typing('with KEYB alone');
      const before = await state();
      await peer.command('kk');
      t.ok(hasRow(await peer.screen(), LOADED), `${name}: KOVA loaded`);
      await typing('with KOVA resident');
      await edit('at the prompt');
      await altUU('to unload');
      t.equal(stateDifferences(before, await state()), [], `${name}: vectors and memory blocks after Alt+U U`);
      await typing('after Alt+U U');
      await peer.command('kk');
      t.equal(await unload(), '0', `${name}: KOVA /U`);
      t.equal(stateDifferences(before, await state()), [], `${name}: vectors and memory blocks after KOVA /U`);
      await typing('after KOVA /U');
    } else {
      t.ok(hasRow(await peer.screen(), LOADED), `${name}: KOVA loaded from AUTOEXEC.BAT`);
      const s0 = parseState(await peer.readFile('S0.TXT'));
      const s1 = parseState(await peer.readFile('S1.TXT'));
      const both = await state();
      const taken = changed(s0, s1);
      const held = changed(s1, parseState(both)).filter((v) => taken.includes(v));
      t.equal(held, c.nine ? ['09'] : [], `${name}: the vectors of KOVA's that KEYB holds`);
      await typing('with both resident');
      await edit('at the prompt');
      if (held.length) {
        t.equal(await unload(), '1', `${name}: KOVA /U refused`);
        t.ok(hasRow(await peer.screen(), HOOKED), `${name}: why /U is refused, on the screen`);
        t.equal(stateDifferences(both, await state()), [], `${name}: vectors and memory blocks after the refused /U`);
        await altUU('for a refused unload');
        t.equal(stateDifferences(both, await state()), [], `${name}: vectors and memory blocks after the refused Alt+U U`);
        await edit('after the refused unloads', 3);
        await typing('after the refused unloads');
      } else {
        // Complete: KOVA's vectors as before it, KEYB's kept, no block of KOVA's.
        t.equal(await unload(), '0', `${name}: KOVA /U`);
        const after = parseState(await state());
        // A .COM program's code segment is its PSP.
        const psp = s1.vectors['09'].slice(0, 4);
        t.ok(s1.owners.includes(psp), `${name}: KOVA's block in S1.TXT, owned by ${psp}`);
        t.equal(after.owners.filter((o) => o === psp), [], `${name}: no block owned by KOVA after /U`);
        const expected = Object.fromEntries(Object.keys(after.vectors).map((v) => [v, taken.includes(v) ? s0.vectors[v] : parseState(both).vectors[v]]));
        t.equal(taken.filter((v) => after.vectors[v] !== expected[v]), [], `${name}: KOVA's vectors as they were before it, after /U`);
        await typing('after KOVA /U');
      }
    }
    t.log(`${name}: passed`);
  }

  // The hot key is a position, not a character: with KEYB DV (Dvorak) the
  // key at scan code 19h types l, and the one that types p (scan code 13h)
  // with Ctrl and right Shift is an ordinary key for the program below,
  // although KEYB hands it on as 1910h, P's scan code with Ctrl+P.
  await peer.boot({ files: { ...programs, 'KOVA.COM': buildFile('KOVA.COM'), 'TVICTIM.COM': buildFile('TVICTIM.COM'), 'TV.BAT': Buffer.from('@TVICTIM.COM\r\n') }, autoexec: ['KEYB DV', 'KOVA.COM'] });
  const victim = (s) => s.rows[24] || '';
  await peer.keys('k period enter'); // t v in Dvorak
  await until(peer, 'KEYB DV: TVICTIM waiting', (s) => s.rows[1].trim() !== '' && !/^[A-Z]:\\/.test(s.rows[1]));
  await peer.keys('ctrl+rshift+r');
  await until(peer, 'KEYB DV: Ctrl+RightShift and the key that types p, read by TVICTIM', (s) => /^keys 1 last 1910 regs ok screen ok/.test(victim(s)));
  t.ok(!windowOpen(await peer.screen()), 'KEYB DV: no window for the key that types p');
  await peer.keys('ctrl+rshift+p');
  await until(peer, 'KEYB DV: the window for the key at scan code 19h', windowOpen);
  await peer.keys('esc');
  await until(peer, 'KEYB DV: the window closed', (s) => !windowOpen(s));
  await peer.keys('p');
  await until(peer, 'KEYB DV: the next key, l, read by TVICTIM', (s) => /^keys 2 last 266C regs ok screen ok/.test(victim(s)));
  await peer.keys('esc');
};
