// The hot key at DOS's critical-error question (a write to a write-protected
// diskette, DIR of a drive without one): DOS runs its INT 24h handler, so the
// window may not open there, and once the question is answered the user types
// at the prompt, so it may not open then either. The hot key is turned down
// with one short tone, which TSPKR.COM (a resident speaker watcher) counts.
// After the answer, Fail or Abort, a command typed at the prompt runs whole,
// and the hot key pressed there opens the window.
'use strict';
const { buildFile, waitFor } = require('../lib/peer');
const { REFUSED, windowOpen, hasRow, until } = require('../lib/window');

const HELD = 10; // ticks the question stays after the hot key
const QUESTION = /\(F\)ail\?/;
// The drives B: and the commands that DOS asks about once, whatever the
// answer. On the write-protected diskette FreeCOM's redirection asks,
// SvarCOM's fails without asking, and FreeCOM's MD asks twice.
const CASES = [
  {
    drive: 'write-protected',
    boot: { readonlyFiles: { 'OLD.TXT': Buffer.from('old\r\n') } },
    keys: {
      freedos: 'e c h o space x lshift+period b lshift+semicolon backslash x period t x t enter',
      edrdos: 'm d space b lshift+semicolon backslash x enter',
    },
  },
  { drive: 'empty', boot: { emptyDriveB: true }, keys: { freedos: 'd i r space b lshift+semicolon enter', edrdos: 'd i r space b lshift+semicolon enter' } },
];
// TSPKR.COM's counts in the BIOS's intra-application area (0040:00F0).
const SPEAKER = 0x4f0;

async function speaker(peer) {
  const b = await peer.memory(SPEAKER, 4);
  return { tones: b.readUInt16LE(0), ticks: b.readUInt16LE(2) };
}

module.exports = async function (peer, t) {
  const files = { 'KOVA.COM': buildFile('KOVA.COM'), 'TSPKR.COM': buildFile('TSPKR.COM') };
  for (const { drive, boot, keys } of CASES) {
    await peer.boot({ files, ...boot });
    t.equal(await peer.run('TSPKR.COM'), { code: 0 }, 'the speaker watcher going resident');
    t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');

    for (const answer of ['F', 'A']) {
      const at = `${drive} B:, answered ${answer}`;
      await peer.command('CLS'); // no question on the screen but the new one
      await peer.keys(keys[t.peer]);
      await until(peer, `the critical-error question (${at})`, (s) => s.rows.some((r) => QUESTION.test(r)));
      const before = await speaker(peer);
      await peer.keys('ctrl+rshift+p');
      const from = await peer.ticks();
      await waitFor(async () => (await peer.ticks()) >= from + HELD, { what: `${HELD} ticks` });
      t.ok(!windowOpen(await peer.screen()), `no window over the critical-error question (${at})`);
      const after = await speaker(peer);
      t.equal(after.tones - before.tones, 1, `one tone for the hot key at the question (${at})`);
      const long = after.ticks - before.ticks;
      t.ok(long >= 1 && long <= 4, `the tone short, and over within ${HELD} ticks (${at}): on for ${long} ticks`);

      await peer.keys(answer.toLowerCase());
      await peer.prompt({ what: `the prompt (${at})` });
      t.ok(!windowOpen(await peer.screen()), `no window at the prompt (${at})`);
      await peer.command(`ECHO ALIVE ${answer}>A:\\ALIVE.TXT`);
      t.equal(String(await peer.readFile('ALIVE.TXT')), `ALIVE ${answer}\r\n`, `the command typed after the answer ran whole (${at})`);

      await peer.keys('ctrl+rshift+p');
      await until(peer, `the window at the prompt (${at})`, windowOpen);
      await peer.keys('esc');
      await until(peer, `the window closed (${at})`, (s) => !windowOpen(s));
      await peer.prompt();
    }
    t.equal((await speaker(peer)).tones, 2, `no tone but the two at the questions (${drive} B:)`);
  }
  t.equal(await peer.run('KOVA.COM'), { code: 1 }, 'DOS still runs programs: a second start refused');
  t.ok(hasRow(await peer.screen(), REFUSED), 'the refusal on the screen');
};
