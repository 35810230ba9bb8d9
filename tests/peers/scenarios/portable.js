// KOVA on any peer: loaded at the prompt, the window over the prompt, an edit
// kept with Enter, one put back with Esc, Alt+R and Alt+D, a second copy
// refused, Alt+U U, and loaded again. The same screen cells, colours and
// exit codes are expected on every peer.
'use strict';

const { waitFor, buildFile } = require('../lib/peer');

// The window: rows 8 to 16, columns 30 to 70 (0-based 7..15, 29..69).
const TOP = 7;
const LEFT = 29;
const WIDTH = 41;
const WINDOW_TEXT = [
  '╒════ KOVA: Palette Changer, v1.03 ═════╕',
  '│                                       │',
  '│   ████████████████████████████████    │',
  '│   ▀▀                                  │',
  '│ ►r▌███████████████████████████████ 0  │',
  '│  g▌███████████████████████████████ 0  │',
  '│  b▌███████████████████████████████ 0  │',
  '│                                       │',
  '╘═══════════════════════════════════════╛',
];
// Attributes, a character a cell: a hex digit is 0Xh, k the knob's 71h.
const WINDOW_ATTRS = [
  '77777FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF777777',
  '7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7',
  '7FFF00112233445566778899AABBCCDDEEFFFFFF7',
  '7FFF77FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7',
  '7F77k7777777777777777777777777777777F77F7',
  '7FF7k7777777777777777777777777777777F77F7',
  '7FF7k7777777777777777777777777777777F77F7',
  '7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7',
  '77777777777777777777777777777777777777777',
];
const attrCode = (a) => (a === 0x71 ? 'k' : a < 16 ? a.toString(16).toUpperCase() : `<${a.toString(16)}>`);

// The standard colours of the 16 text attributes.
const STANDARD = [
  [0, 0, 0], [0, 0, 42], [0, 42, 0], [0, 42, 42], [42, 0, 0], [42, 0, 42], [42, 21, 0], [42, 42, 42],
  [21, 21, 21], [21, 21, 63], [21, 63, 21], [21, 63, 63], [63, 21, 21], [63, 21, 63], [63, 63, 21], [63, 63, 63],
];
const withColours = (changes) => STANDARD.map((c, i) => changes[i] || c);

function windowText(screen) {
  return screen.rows.slice(TOP, TOP + WINDOW_TEXT.length).map((r) => r.slice(LEFT, LEFT + WIDTH));
}
function windowAttrs(screen) {
  return screen.cells.slice(TOP, TOP + WINDOW_TEXT.length).map((row) =>
    row.slice(LEFT, LEFT + WIDTH).map((c) => attrCode(c.attr)).join(''));
}
// Open: the frame's top and bottom lines are drawn (a peer's screen may be
// read while the window is being drawn).
const isOpen = (screen) => {
  const text = windowText(screen);
  return text[0] === WINDOW_TEXT[0] && text[8] === WINDOW_TEXT[8];
};
// Closed: neither the top nor the bottom line of the frame is left, whichever
// way the cells under it come back.
const isClosed = (screen) => {
  const text = windowText(screen);
  return text[0] !== WINDOW_TEXT[0] && text[8] !== WINDOW_TEXT[8];
};
// The value column of the red, green and blue rows: "  0", " 63".
const values = (screen) => [4, 5, 6].map((i) => windowText(screen)[i].slice(37, 39).trim());

module.exports = async function portable(peer, t) {
  // Waits for the screen to satisfy pred; a timeout shows the window's area.
  async function until(what, pred, seconds = 15) {
    let last;
    await waitFor(async () => pred((last = await peer.screen())), { seconds, what }).catch((e) => {
      throw new Error(`${e.message.split('; last seen')[0]}; the window area shows: ${last ? windowText(last).join(' / ') : 'nothing'}`);
    });
    return last;
  }
  const open = async () => until('the window to open', (s) => isOpen(s) && values(s).every((v) => v));
  const closed = async () => until('the window to close', isClosed);
  const shows = async (what, expected) => until(`${what}: values ${expected.join(' ')}`, (s) => isOpen(s) && values(s).join(' ') === expected.join(' '));

  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM') } });

  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'the first start stays resident');
  let screen = await peer.screen();
  t.ok(screen.rows.some((r) => r.trimEnd() === 'KOVA loaded, press Ctrl-RightShift-P to activate.'), 'the start-up message is on the screen');
  t.equal(await peer.dac(), STANDARD, 'the colours before any edit');

  // The window over the prompt, exactly; what it covered comes back on Enter.
  const before = await peer.screen();
  await peer.keys('ctrl+rshift+p');
  screen = await open();
  t.equal(windowText(screen), WINDOW_TEXT, 'the window as it opens');
  t.equal(windowAttrs(screen), WINDOW_ATTRS, 'the window\'s attributes');

  // Colour 0: red up by 3; colour 1: green to 63; Enter keeps both.
  await peer.keys('right*3');
  await shows('red of colour 0 up by three', ['3', '0', '0']);
  await peer.keys('pgdn', 'down', 'end');
  screen = await shows('green of colour 1 to 63', ['0', '63', '42']);
  t.equal(windowText(screen)[3].slice(4, 8), '  ▀▀', 'the marker stands under colour 1');
  await peer.keys('enter');
  // A peer's screen may be read while the cells are being put back.
  const under = (s) => s.cells.slice(TOP, TOP + 9);
  screen = await until('the cells under the window to come back', (s) => isClosed(s) && JSON.stringify(under(s)) === JSON.stringify(under(before)));
  t.equal(screen.rows.slice(TOP, TOP + 9), before.rows.slice(TOP, TOP + 9), 'the rows under the window after Enter');
  t.equal(screen.cells.slice(TOP, TOP + 9), before.cells.slice(TOP, TOP + 9), 'the cells under the window after Enter');
  const edited = withColours({ 0: [3, 0, 0], 1: [0, 63, 42] });
  t.equal(await peer.dac(), edited, 'the colours Enter kept');

  // Esc puts back the colours found when the window opened.
  await peer.keys('ctrl+rshift+p');
  screen = await open();
  t.equal(values(screen), ['3', '0', '0'], 'the window opens on colour 0 as edited');
  await peer.keys('right*5');
  await shows('red of colour 0 up by five', ['8', '0', '0']);
  await peer.keys('pgdn*2', 'down', 'home');
  await shows('colour 2 green to 0', ['0', '0', '0']);
  await peer.keys('esc');
  await closed();
  t.equal(await peer.dac(), edited, 'the colours after Esc');

  // Alt+R resets the selected colour only, Alt+D all of them.
  await peer.keys('ctrl+rshift+p');
  await open();
  await peer.keys('alt+r');
  await shows('colour 0 after Alt+R', ['0', '0', '0']);
  await peer.keys('pgdn');
  await shows('colour 1 untouched by Alt+R', ['0', '63', '42']);
  await peer.keys('alt+d');
  await shows('colour 1 after Alt+D', ['0', '0', '42']);
  await peer.keys('enter');
  await closed();
  t.equal(await peer.dac(), STANDARD, 'the colours after Alt+R, Alt+D and Enter');

  // A second copy is refused.
  t.equal(await peer.run('KOVA.COM'), { code: 1 }, 'the second start');
  screen = await peer.screen();
  t.ok(screen.rows.some((r) => r.trimEnd() === 'KOVA is already loaded. Aborting...'), 'the refusal is on the screen');

  // Alt+U U unloads and puts the colours back; a new start loads again.
  await peer.keys('ctrl+rshift+p');
  await open();
  await peer.keys('right*2');
  await shows('red of colour 0 up by two', ['2', '0', '0']);
  await peer.keys('alt+u', 'u');
  await closed();
  t.equal(await peer.dac(), STANDARD, 'the colours after unloading');
  t.equal(await peer.run('KOVA.COM'), { code: 0 }, 'a start after unloading stays resident');
  await peer.keys('ctrl+rshift+p');
  await open();
  await peer.keys('esc');
  await closed();
};
