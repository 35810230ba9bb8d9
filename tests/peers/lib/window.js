// What the FreeDOS scenarios look for on the screen: KOVA's window, the
// prompt, lines of text; and waits for them that fail with what was seen.
'use strict';

const { waitFor, describeScreen } = require('./peer');

const TITLE_ROW = 7;
const TITLE = '╒════ KOVA: Palette Changer, v1.03 ═════╕';
const LOADED = 'KOVA loaded, press Ctrl-RightShift-P to activate.';
const REFUSED = 'KOVA is already loaded. Aborting...';

const windowOpen = (screen) => screen.rows[TITLE_ROW].slice(29, 70) === TITLE;
const hasRow = (screen, text) => screen.rows.some((r) => r.trimEnd() === text);
// The value column of the red, green and blue rows of the window.
const windowValues = (screen) => [11, 12, 13].map((y) => screen.rows[y].slice(66, 68).trim());

// Waits until pred(screen) holds; returns that screen.
async function until(peer, what, pred, seconds = 15) {
  let last;
  await waitFor(async () => pred((last = await peer.screen())), { seconds, what }).catch((e) => {
    throw new Error(`${e.message.split('; last seen')[0]}; last seen: ${describeScreen(last)}`);
  });
  return last;
}

// The lines of a STATE.TXT (TSTATE.COM) that differ, for a failed check.
function stateDifferences(before, after) {
  const a = String(before).split(/\r?\n/);
  const b = String(after).split(/\r?\n/);
  const out = [];
  for (let i = 0; i < Math.max(a.length, b.length) && out.length < 8; ++i) {
    if (a[i] !== b[i]) out.push(`was ${a[i] === undefined ? '-' : a[i]}, now ${b[i] === undefined ? '-' : b[i]}`);
  }
  return out;
}

module.exports = { TITLE, LOADED, REFUSED, windowOpen, hasRow, windowValues, until, stateDifferences };
