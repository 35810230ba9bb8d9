// The scenario of a processor older than the 80386: KOVA refuses with its
// message and errorlevel 1 and leaves every interrupt vector and memory block
// as it found them (TSTATE.COM, 8086 code, lists both before and after).
'use strict';

const { buildFile } = require('./peer');

function differences(before, after) {
  const a = before.toString('latin1').split(/\r?\n/);
  const b = after.toString('latin1').split(/\r?\n/);
  const out = [];
  for (let i = 0; i < Math.max(a.length, b.length) && out.length < 8; ++i) {
    if (a[i] !== b[i]) out.push(`was ${a[i] === undefined ? '-' : a[i]}, now ${b[i] === undefined ? '-' : b[i]}`);
  }
  return out;
}

function oldCpuScenario(cpu) {
  const scenario = async function (peer, t) {
    await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'TSTATE.COM': buildFile('TSTATE.COM') } });
    const state = async (when) => {
      t.equal(await peer.run('TSTATE.COM'), { code: 0 }, `TSTATE.COM ${when}`);
      const text = await peer.readFile('STATE.TXT');
      t.ok(text && text.toString('latin1').includes('\nmcb '), `STATE.TXT ${when} lists vectors and memory blocks`);
      return text;
    };
    const before = await state('before KOVA');
    t.equal(await peer.run('KOVA.COM'), { code: 1 }, `KOVA's errorlevel on an ${cpu}`);
    const screen = await peer.screen();
    t.ok(
      screen.rows.some((r) => r.trimEnd() === 'KOVA requires an 80386 or later processor'),
      `the refusal on the screen (${screen.rows.map((r) => r.trimEnd()).filter((r) => r).slice(-4).join(' / ')})`,
    );
    const after = await state('after KOVA');
    t.equal(differences(before, after), [], 'vectors and memory blocks before and after KOVA');
  };
  scenario.options = { cpu };
  return scenario;
}

module.exports = oldCpuScenario;
