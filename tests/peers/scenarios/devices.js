// A device's name given as the palette file is refused with one line and
// errorlevel 2, before anything is read from it, on every DOS: FreeDOS
// reads NUL, PRN and AUX for ever and CON waits for typed input, so a read
// must never start. NUL and CON are there on every DOS; a DOS without a
// printer or a port of that name (DOSBox-X has no PRN or LPT3, DOSBox no
// LPT3) finds no such file. Afterwards KOVA still loads.
'use strict';
const { buildFile } = require('../lib/peer');
const { LOADED } = require('../lib/window');

const hasLine = (screen, text) => screen.rows.some((r) => r.trimEnd() === text);

module.exports = async function (peer, t) {
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM') } });
  for (const name of ['NUL', 'con', 'nul.pal', 'PRN', 'AUX', 'COM2', 'LPT3', 'CLOCK$']) {
    t.equal(await peer.run(`KOVA ${name}`, { seconds: 15 }), { code: 2 }, `KOVA ${name}`);
    const screen = await peer.screen();
    const device = hasLine(screen, `${name} is a device, not a palette file`);
    const always = /^(nul|con)/i.test(name);
    t.ok(device || (!always && hasLine(screen, `${name}: not found`)), `the refusal of ${name}`);
  }
  t.equal(await peer.run('KOVA'), { code: 0 }, 'KOVA loads after the refusals');
  t.ok(hasLine(await peer.screen(), LOADED), 'KOVA loaded');
};
