// Enhanced DR-DOS with the SvarCOM shell in QEMU as a peer: the SvarDOS boot
// diskette, driven as FreeDOS's is (freedos.js). What differs is the image
// and the errorlevel: SvarCOM leaves %ERRORLEVEL% unexpanded, so EL.BAT finds
// the errorlevel's three decimal digits with IF ERRORLEVEL in FOR loops (a
// test is "at least N"; 256 to 299 never hold) and writes them into the same
// "el ERRORLEVEL N" line. Its prompt ($P$G) is FreeCOM's.
'use strict';

const FreeDos = require('./freedos');

class EdrDos extends FreeDos {
  static get system() {
    return { name: 'Enhanced DR-DOS', variable: 'KOVA_EDRDOS_IMAGE', shared: 'shared/peers/svardos/svardos-edr-1440k.img' };
  }

  static errorlevelBatch() {
    const digits = '1 2 3 4 5 6 7 8 9';
    return [
      '@echo off',
      'set KH=0',
      'for %%d in (1 2) do if errorlevel %%d00 set KH=%%d',
      'set KT=0',
      `for %%d in (${digits}) do if errorlevel %KH%%%d0 set KT=%%d`,
      'set KU=0',
      `for %%d in (${digits}) do if errorlevel %KH%%KT%%%d set KU=%%d`,
      'echo el %KH%%KT%%KU% %1>A:\\ERRLEVEL.TXT',
      'set KH=',
      'set KT=',
      'set KU=',
      '',
    ].join('\r\n');
  }
}

module.exports = EdrDos;
