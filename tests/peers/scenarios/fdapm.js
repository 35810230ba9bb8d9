// KOVA beside FDAPM APMDOS, which halts the processor from DOS's idle calls
// (the shell's INT 28h, INT 2Fh AX=1680h), loaded before KOVA and after it in
// AUTOEXEC.BAT order. The hot key still opens the window promptly, in the
// machine's time (BIOS ticks from the chord to the window on the screen), at
// the prompt and over a program waiting for keys through INT 16h 00h and 10h;
// no key is lost, neither at the prompt nor to that program, before the
// window or after it.
'use strict';
const { Skip, buildFile } = require('../lib/peer');
const { neighbours } = require('../lib/neighbours');
const { windowOpen, until } = require('../lib/window');

// Ticks from the chord to the window: the request is taken at the next idle
// call or key wait, well within a tick; the rest is the time the driver
// takes to see the screen.
const PROMPTLY = 9;
const CASES = [{ fdapmFirst: true }, { fdapmFirst: false }];
// SvarCOM's prompt on Enhanced DR-DOS with FDAPM APMDOS shows typed keys
// seconds late, some only after a later key, with KOVA and without it alike:
// there lines typed at the prompt are not checked (programs reading INT 16h
// still are).
const SLOW_PROMPT = ['edrdos'];

module.exports = async function (peer, t) {
  if (!peer.ticks) throw new Skip('the driver cannot read the BIOS tick count');
  const files = { ...neighbours('FDAPM.COM'), 'KOVA.COM': buildFile('KOVA.COM'), 'TVICTIM.COM': buildFile('TVICTIM.COM') };
  for (const c of CASES) {
    const name = `FDAPM APMDOS ${c.fdapmFirst ? 'before' : 'after'} KOVA`;
    await peer.boot({ files, autoexec: c.fdapmFirst ? ['FDAPM APMDOS', 'KOVA.COM'] : ['KOVA.COM', 'FDAPM APMDOS'] });
    t.ok((await peer.screen()).rows.some((r) => /KOVA loaded/.test(r)), `${name}: KOVA loaded`);

    const popup = async (where) => {
      const from = await peer.ticks();
      await peer.keys('ctrl+rshift+p');
      await until(peer, `${name}: the window ${where}`, windowOpen);
      const took = (await peer.ticks()) - from;
      t.ok(took <= PROMPTLY, `${name}: the window ${where} within ${PROMPTLY} ticks of the chord: ${took}`);
      await peer.keys('esc');
      await until(peer, `${name}: the window closed ${where}`, (s) => !windowOpen(s));
      return took;
    };

    const took = [];
    for (let i = 0; i < 3; ++i) {
      took.push(await popup('at the prompt'));
      // command() fails unless every key of the line is echoed in time.
      if (!SLOW_PROMPT.includes(t.peer)) await peer.command(`rem The quick brown fox, ${i}: 0123456789 ABCDEFGHIJ abcdefghij`);
    }

    for (const fn of ['', ' 10']) {
      const over = `over TVICTIM${fn}`;
      const victim = (s) => s.rows[24] || '';
      await peer.keys(`t v i c t i m${fn ? ' space 1 0' : ''} enter`);
      await until(peer, `${name}: TVICTIM${fn} waiting`, (s) => s.rows[1].trim() !== '' && !/^[A-Z]:\\/.test(s.rows[1]));
      await peer.keys('a b c');
      await until(peer, `${name}: three keys ${over}`, (s) => /^keys 3 last 2E63 regs ok screen ok/.test(victim(s)));
      took.push(await popup(over));
      await peer.keys('d e f g h');
      await until(peer, `${name}: eight keys ${over}, after the window`, (s) => /^keys 8 last 2368 regs ok screen ok/.test(victim(s)));
      // Esc ends TVICTIM; the prompt comes over its pattern: clear it.
      await peer.keys('esc');
      await until(peer, `${name}: TVICTIM${fn} ended`, (s) => /^keys 9 last 011B/.test(victim(s)) && /^[A-Z]:\\[^>]*>/.test(s.rows[s.cursor.row]));
      await peer.keys('c l s enter');
      await peer.prompt({ what: `${name}: the prompt after TVICTIM${fn}` });
    }
    t.log(`${name}: ticks from the chord to the window: ${took.join(' ')}`);
  }
};
