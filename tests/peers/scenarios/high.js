// With HimemX and DOS=HIGH the kernel lies in the HMA, and with it its data:
// InDOS and the critical-error flag are elsewhere than with the kernel low.
// The neighbours' scenarios and the busy writer (the window over a program
// between its DOS calls, and its whole file) run again here, every boot with
// those CONFIG.SYS lines, and each boot checks with MEM that the kernel is
// in the HMA.
'use strict';
const { neighbours, HIGH } = require('../lib/neighbours');

const SCENARIOS = ['busy-writer', 'keyb', 'display', 'fdapm'];

module.exports = async function (peer, t) {
  const extra = neighbours('HIMEMX.EXE', 'MEM.EXE');
  for (const name of SCENARIOS) {
    const scenario = require(`./${name}`);
    // The same machine, its boots with the kernel in the HMA.
    const high = Object.create(peer);
    high.boot = async (options = {}) => {
      await peer.boot({
        ...options,
        files: { ...(options.files || {}), ...extra },
        config: [...(options.config || []), ...HIGH],
        autoexec: [...(options.autoexec || []), 'MEM > HMA.TXT'],
      });
      const mem = String(await peer.readFile('HMA.TXT'));
      t.ok(/resident in the high memory area/.test(mem), `${name}: MEM says the kernel is in the HMA: ${mem.split(/\r?\n/).filter((l) => /high memory/i.test(l)).join(' ') || mem.slice(-200)}`);
    };
    const started = Date.now();
    await scenario(high, t);
    t.log(`${name} with the kernel in the HMA: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }
};
