#!/usr/bin/env node
// node run.js PEER SCENARIO: runs scenarios/SCENARIO.js on the peer.
// Exit 0 passed, 1 failed (one line: what was checked and what was seen),
// 77 skipped (the reason printed), 2 a bad command line.
'use strict';

const path = require('path');
const util = require('util');
const { Skip } = require('./lib/peer');

const DRIVERS = {
  kovapc: 'kovapc',
  dosbox: 'dosbox',
  'dosbox-x': 'dosboxx',
  freedos: 'freedos',
  edrdos: 'edrdos',
};

class CheckFailed extends Error {}

function show(v) {
  try {
    return JSON.stringify(v) ?? String(v);
  } catch (e) {
    return util.inspect(v, { depth: 4, breakLength: Infinity, compact: true });
  }
}

// The checks a scenario gets; the first failed one throws.
function checks(peerName) {
  return {
    peer: peerName,
    equal(actual, expected, what) {
      if (!util.isDeepStrictEqual(actual, expected)) {
        throw new CheckFailed(`${what}: expected ${show(expected)}, saw ${show(actual)}`);
      }
    },
    ok(value, what) {
      if (!value) throw new CheckFailed(`${what}: saw ${show(value)}`);
    },
    log(text) {
      console.log(`${peerName}: ${text}`);
    },
  };
}

async function main() {
  const [peerName, scenarioName] = process.argv.slice(2);
  if (!DRIVERS[peerName] || !scenarioName) {
    console.error(`usage: run.js ${Object.keys(DRIVERS).join('|')} SCENARIO`);
    return 2;
  }
  const label = `${peerName}/${scenarioName}`;
  let Driver;
  try {
    Driver = require(`./lib/${DRIVERS[peerName]}`);
  } catch (e) {
    if (e.code === 'MODULE_NOT_FOUND' && String(e.message).includes(`lib/${DRIVERS[peerName]}`)) {
      console.log(`${label}: skipped: no driver for ${peerName}`);
      return 77;
    }
    throw e;
  }
  const scenario = require(path.join(__dirname, 'scenarios', `${scenarioName}.js`));
  const reason = Driver.unavailable();
  if (reason) {
    console.log(`${label}: skipped: ${reason}`);
    return 77;
  }
  const started = Date.now();
  let peer;
  try {
    // A scenario may ask for a machine: module.exports.options = { cpu: '286' }.
    peer = new Driver({ ...(scenario.options || {}) });
    await scenario(peer, checks(peerName));
    console.log(`${label}: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    return 0;
  } catch (e) {
    if (e instanceof Skip) {
      console.log(`${label}: skipped: ${e.message}`);
      return 77;
    }
    // One line on standard output; where it came from on standard error.
    console.log(`${label}: failed: ${String(e instanceof Error ? e.message : e).replace(/\s*\n\s*/g, ' ')}`);
    if (!(e instanceof CheckFailed) && e instanceof Error) console.error(e.stack);
    return 1;
  } finally {
    if (peer) {
      try {
        await peer.shutdown();
      } catch (e) {
        console.log(`${label}: shutdown: ${e.message}`);
      }
    }
  }
}

main().then(
  (code) => process.exit(code),
  (e) => {
    console.log(`run.js: ${e.stack || e}`);
    process.exit(1);
  },
);
