// The resident programs a DOS user loads beside KOVA (KEYB, DISPLAY, FDAPM,
// HimemX, MODE, MEM), taken with mtools off the SvarDOS diskette at test time
// (KOVA_EDRDOS_IMAGE) and given to boot({ files }) in the root of A:, so that
// a scenario runs the same programs on either kernel.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { Skip } = require('./peer');

// Name in the root of A: -> where the SvarDOS diskette holds it.
const PROGRAMS = {
  'KEYB.EXE': 'SVARDOS/KEYB.EXE',
  'KEYBOARD.SYS': 'SVARDOS/KEYBOARD.SYS',
  'DISPLAY.EXE': 'SVARDOS/DISPLAY.EXE',
  'EGA.CPX': 'SVARDOS/CPI/EGA.CPX',
  'FDAPM.COM': 'SVARDOS/FDAPM.COM',
  'HIMEMX.EXE': 'SVARDOS/HIMEMX.EXE',
  'MODE.COM': 'SVARDOS/MODE.COM',
  'MEM.EXE': 'SVARDOS/MEM.EXE',
};

// The diskette of the Enhanced DR-DOS peer.
function svardosImage() {
  return require('./edrdos').imagePath();
}

// { NAME: Buffer } of the programs named; Skip when the diskette is absent.
function neighbours(...names) {
  const image = svardosImage();
  if (!fs.existsSync(image)) throw new Skip(`no SvarDOS diskette at ${image} (set KOVA_EDRDOS_IMAGE): it holds KEYB, DISPLAY, FDAPM, HimemX, MODE and MEM`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kova-neighbours-${process.pid}-`));
  try {
    const out = {};
    for (const name of names) {
      if (!PROGRAMS[name]) throw new Error(`not a program of the SvarDOS diskette: ${name}`);
      const host = path.join(dir, name);
      execFileSync('mcopy', ['-n', '-i', image, `::${PROGRAMS[name]}`, host], {
        env: { ...process.env, MTOOLS_SKIP_CHECK: '1', MTOOLS_NO_VFAT: '1' },
        stdio: 'pipe',
      });
      out[name] = fs.readFileSync(host);
    }
    return out;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// CONFIG.SYS lines that load HimemX and put the kernel into the HMA.
const HIGH = ['DEVICE=A:\\HIMEMX.EXE', 'DOS=HIGH'];

module.exports = { neighbours, HIGH, svardosImage };
