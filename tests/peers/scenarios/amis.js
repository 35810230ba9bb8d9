// KOVA among other resident programs: on the multiplex interrupt (TAMLIST.COM
// lists every program that answers there into AMIS.TXT) with its signature,
// its hooks and its hot key; the pop-up and the unload asked there; KOVA
// unloaded from under TAMIS.COM, which follows both conventions, and TAMIS
// from over KOVA; refused under TPLAIN.COM, which follows neither. The
// colour keeper (KOVA /K /N) listed there too, and uninstalled there. The
// hooks listed are the vectors that lead into the program's segment.
// TSTATE.COM writes the vectors and the memory chain into STATE.TXT.
'use strict';
const { buildFile } = require('../lib/peer');
const { windowOpen, until, stateDifferences } = require('../lib/window');

const TOOLS = ['KOVA.COM', 'TAMIS.COM', 'TPLAIN.COM', 'TAMLIST.COM', 'TSTATE.COM'];

module.exports = async function (peer, t) {
  await peer.boot({ files: Object.fromEntries(TOOLS.map((f) => [f, buildFile(f)])) });
  const state = async (when) => {
    t.equal(await peer.run('TSTATE.COM'), { code: 0 }, `TSTATE.COM ${when}`);
    return String(await peer.readFile('STATE.TXT'));
  };
  const same = async (was, when) => t.equal(stateDifferences(was, await state(when)), [], `vectors and memory blocks ${when}`);
  // The lines TAMLIST wrote for the program whose description is `what`.
  const listed = async (what) => {
    const lines = String(await peer.readFile('AMIS.TXT')).split(/\r?\n/);
    const head = lines.findIndex((l) => l.endsWith(` KOVA     PALETTE  v0103 ${what}`));
    t.ok(head >= 0, `${what} in AMIS.TXT: ${lines.join(' / ')}`);
    const mux = head >= 0 ? lines[head].slice(0, 2) : '??';
    return { mux, lines: lines.slice(head, head + 4) };
  };
  // Every vector that leads into the segment of INT 2Dh's (the program
  // loaded last), against the hooks listed.
  const heldMatchListed = async (hooksLine, what) => {
    const vectors = String(await state(`with ${what}`))
      .split(/\r?\n/)
      .map((l) => /^([0-9A-F]{2}) ([0-9A-F]{4}):[0-9A-F]{4}$/.exec(l.trim()))
      .filter(Boolean);
    const seg = vectors.find((m) => m[1] === '2D')[2];
    const held = vectors.filter((m) => m[2] === seg).map((m) => m[1]);
    const hooks = [...new Set(hooksLine.split(' ').slice(2).map((h) => h.replace('!', '')))].sort();
    t.equal(hooks, held.sort(), `${what}: the hooks listed are the vectors held`);
  };
  const before = await state('before KOVA');

  // The colour keeper: its own description, its three hooks, no hot key;
  // the uninstall there is /U's.
  t.equal(await peer.run('KOVA.COM /K /N'), { code: 0 }, 'the keeper going resident');
  t.ok((await peer.run('TAMLIST.COM')).code >= 1, 'TAMLIST finds the keeper');
  const keeper = await listed('Palette Changer: colour keeper');
  t.equal(keeper.lines, [
    `${keeper.mux} KOVA     PALETTE  v0103 Palette Changer: colour keeper`,
    `${keeper.mux} hooks 10! 16! 2D!`,
    `${keeper.mux} hotkeys none`,
    `${keeper.mux} entry yes`,
  ], 'the keeper in AMIS.TXT');
  await heldMatchListed(keeper.lines[1], 'the keeper');
  t.equal(await peer.run('TAMLIST.COM 03 PALETTE'), { code: 0 }, 'no pop-up in the keeper');
  t.equal(await peer.run('TAMLIST.COM 02 PALETTE'), { code: 255 }, 'the keeper uninstalled on the multiplex interrupt');
  await same(before, 'after the keeper\'s uninstall');

  // Listed, with its hooks and hot key.
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA going resident');
  const others = (await peer.run('TAMLIST.COM')).code - 1;
  t.ok(others >= 0, 'TAMLIST finds KOVA');
  const list = String(await peer.readFile('AMIS.TXT')).split(/\r?\n/);
  const head = list.findIndex((l) => / KOVA {5}PALETTE  v0103 Palette Changer$/.test(l));
  t.ok(head >= 0, `KOVA's signature in AMIS.TXT: ${list.join(' / ')}`);
  const mux = head >= 0 ? list[head].slice(0, 2) : '??';
  t.equal(list.slice(head, head + 4), [
    `${mux} KOVA     PALETTE  v0103 Palette Changer`,
    `${mux} hooks 05! 08! 09! 13! 16! 25! 26! 28! 2D!`,
    `${mux} hotkeys 01 19 0005 0A0A 00`,
    `${mux} entry yes`,
  ], 'KOVA in AMIS.TXT');
  await heldMatchListed(list[head + 1], 'KOVA');

  // The pop-up request opens the window as the hot key does, maybe before
  // the prompt is back (the FreeDOS drivers' own type(): no wait for it).
  await peer.type('TAMLIST.COM 03 PALETTE');
  await peer.keys('enter');
  await until(peer, 'the window asked for on the multiplex interrupt', windowOpen);
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  await peer.prompt();

  // The uninstall there is /U's.
  t.equal(await peer.run('TAMLIST.COM 02 PALETTE'), { code: 255 }, 'uninstall on the multiplex interrupt');
  await same(before, 'after the uninstall');

  // KOVA /U from under TAMIS: as if KOVA had never been loaded; TAMIS still
  // counts ticks, and leaves too.
  t.equal(await peer.run('TAMIS.COM'), { code: 0 }, 'TAMIS going resident');
  const tamis = await state('with TAMIS');
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA over TAMIS');
  t.equal(await peer.run('KOVA.COM /U'), { code: 0 }, 'KOVA /U from under TAMIS');
  await same(tamis, 'after KOVA /U from under TAMIS');
  t.equal(await peer.run('TAMIS.COM T'), { code: 0 }, 'TAMIS still counts ticks');
  t.equal(await peer.run('TAMIS.COM U'), { code: 0 }, 'TAMIS leaves');
  await same(before, 'after TAMIS left');

  // TAMIS from over KOVA; KOVA's window still opens.
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'KOVA again');
  const kova = await state('with KOVA');
  t.equal(await peer.run('TAMIS.COM'), { code: 0 }, 'TAMIS over KOVA');
  t.equal(await peer.run('TAMIS.COM U'), { code: 0 }, 'TAMIS leaves from over KOVA');
  await same(kova, 'after TAMIS left from over KOVA');
  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window', windowOpen);
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));

  // Under TPLAIN (over TAMIS): refused, nothing changed.
  t.equal(await peer.run('TAMIS.COM'), { code: 0 }, 'TAMIS over KOVA again');
  t.equal(await peer.run('TPLAIN.COM'), { code: 0 }, 'TPLAIN over both');
  const over = await state('with TPLAIN over them');
  t.equal(await peer.run('KOVA.COM /U'), { code: 1 }, 'KOVA /U under TPLAIN: refused');
  await same(over, 'after the refused unload');
};
