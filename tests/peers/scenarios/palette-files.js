// Palette files on a real DOS, as a user names them: a device's name is
// refused at once (DOS would read NUL or PRN for ever, and CON waits for
// typed input); a relative path from a deep folder is taken by the name DOS
// opens (folded, cut to 8.3), and F2 shows and saves that name; a palette
// file named like F2's temporary files survives F2; F2 onto a drive whose
// diskette was taken out says "Drive not ready".
'use strict';
const path = require('path');
const { buildFile, Skip } = require('../lib/peer');
const { LOADED, windowOpen, until } = require('../lib/window');

const GOOD = path.resolve(__dirname, '../../scenarios/app/pal/GOOD.PAL');
const bottom = (screen) => screen.rows[15].slice(29, 70);
const lastLine = (screen, text) => screen.rows.some((r) => r.trimEnd() === text);

// The frame's bottom row with `text` in its middle, as the window draws it.
function frameRow(text) {
  const inner = ` ${text} `;
  const left = Math.floor((41 - inner.length) / 2);
  return `╘${'═'.repeat(left - 1)}${inner}${'═'.repeat(41 - left - inner.length - 1)}╛`;
}

async function f2(peer, colour) {
  await peer.keys('ctrl+rshift+p');
  await until(peer, 'the window', windowOpen);
  await peer.keys('right', 'f2');
  return until(peer, `"${colour}" in the frame`, (s) => bottom(s).includes(colour));
}

const DEEP = ['@MD PALS', '@COPY GOOD.PAL PALS\\MY.PAL>NUL'];
for (let i = 1; i <= 7; ++i) DEEP.push(`@MD FOLDER0${i}`, `@CD FOLDER0${i}`);
DEEP.push('@\\KOVA ..\\..\\..\\..\\..\\..\\..\\PALS\\MY.PAL', '@CD \\');

module.exports = async function (peer, t) {
  if (typeof peer.eject !== 'function') throw new Skip('the machine has no diskette to take out');
  await peer.boot({ files: { 'KOVA.COM': buildFile('KOVA.COM'), 'GOOD.PAL': GOOD, 'LONGFILE.PAL': GOOD, 'KOVA$$$.TMP': GOOD, 'DEEP.BAT': Buffer.from(`${DEEP.join('\r\n')}\r\n`, 'latin1') }, diskB: { 'MY.PAL': GOOD } });

  // Devices: one line, errorlevel 2, and the prompt comes back.
  for (const name of ['NUL', 'con', 'PRN', 'AUX', 'COM1', 'LPT1', 'CLOCK$', 'nul.pal', 'A:\\AUX.TXT']) {
    t.equal(await peer.run(`KOVA ${name}`, { seconds: 15 }), { code: 2 }, `KOVA ${name}`);
    t.ok(lastLine(await peer.screen(), `${name} is a device, not a palette file`), `the refusal of ${name}`);
  }

  // From a folder seven deep, a path up and down again: 99 characters with
  // the folder in front, 15 as DOS opens it. A batch file types it (the
  // prompt and the line would not fit on one row).
  await peer.command('DEEP');
  t.ok(lastLine(await peer.screen(), LOADED), 'KOVA loaded with the relative path, from DEEP.BAT');
  const saved = await f2(peer, 'Saved');
  t.equal(bottom(saved), frameRow('Saved A:\\PALS\\MY.PAL'), 'F2 saves to the name DOS opens, shown folded');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  t.equal(String(await peer.readFile('PALS/MY.PAL')).split('\r\n')[1], '1 0 10', 'the saved colour 0');
  t.equal(await peer.run('KOVA /U'), { code: 0 }, 'KOVA /U');

  // A name longer than 8.3: DOS cuts it, and the window shows the name DOS
  // gave, the true name.
  t.equal(await peer.run('KOVA longfilename.palette'), { code: 0 }, 'KOVA with a long name');
  const cut = await f2(peer, 'Saved');
  t.equal(bottom(cut), frameRow('Saved A:\\LONGFILE.PAL'), 'F2 shows the name as DOS cut it');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  t.equal(await peer.run('KOVA /U'), { code: 0 }, 'KOVA /U after the long name');

  // A palette file named KOVA$$$.TMP, the old temporary name: F2 replaces
  // it, and leaves no other file.
  t.equal(await peer.run('KOVA KOVA$$$.TMP'), { code: 0 }, 'KOVA KOVA$$$.TMP');
  await f2(peer, 'Saved');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
  const kept = await peer.readFile('KOVA$$$.TMP');
  t.ok(kept !== null, 'KOVA$$$.TMP is still there');
  t.equal(String(kept).split('\r\n')[1], '1 0 10', 'with the colours saved');
  t.equal(await peer.readFile('KOVA$$$.TM0'), null, 'no temporary file left');
  t.equal(await peer.run('KOVA /U'), { code: 0 }, 'KOVA /U again');

  // B:'s diskette taken out after the file was loaded from it.
  t.equal(await peer.run('KOVA B:\\MY.PAL'), { code: 0 }, 'KOVA B:\\MY.PAL');
  await peer.eject();
  const gone = await f2(peer, 'Drive not ready');
  t.equal(bottom(gone), frameRow('Drive not ready'), 'the reason, whole');
  t.ok(!gone.rows.some((r) => /Abort|Retry|Fail/.test(r)), 'no DOS prompt over the window');
  await peer.keys('esc');
  await until(peer, 'the window closed', (s) => !windowOpen(s));
};
