// The FreeDOS package of this build, laid out as the package manager lays it
// out (\APPINFO\KOVA.LSM, \BIN\KOVA.COM, \DOC\KOVA\..., \HELP\KOVA.HTM,
// \NLS\KOVA.DE ..., \SOURCE\KOVA\SOURCES.ZIP), \BIN on the PATH: KOVA /? shows
// its options, in German with LANG=DE and NLSPATH naming \NLS as FreeDOS's
// own does; KOVA with an installed palette loads with its colours, the hot
// key opens the window, and the help page is where HELP looks for "HELP KOVA".
// The files go onto a second diskette under neutral names (the sources would
// not fit twice on the first) and DOS itself copies them into their folders
// on A:, so nothing but the package's own files lands there.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { waitFor, buildFile } = require('../lib/peer');

const SOURCE = path.resolve(__dirname, '../../..');

// The release of this build's KOVA.COM, as scripts/release packs it.
function freedosPackage(tmp) {
  const env = { ...process.env };
  if (!env.SOURCE_DATE_EPOCH) {
    env.SOURCE_DATE_EPOCH = execFileSync('git', ['-C', SOURCE, 'log', '-1', '--format=%ct']).toString().trim();
  }
  execFileSync(path.join(SOURCE, 'release/pack.sh'), [buildFile('KOVA.COM'), SOURCE, path.join(tmp, 'rel')],
    { env, stdio: 'pipe' });
  const zip = path.join(tmp, 'rel/freedos/kova.zip');
  const names = execFileSync('unzip', ['-Z1', zip]).toString().split('\n').filter((n) => n);
  execFileSync('unzip', ['-q', zip, '-d', path.join(tmp, 'pkg')]);
  return {
    folders: names.filter((n) => n.endsWith('/')).map((n) => n.slice(0, -1)),
    files: names.filter((n) => !n.endsWith('/')).map((n) => ({ name: n, data: fs.readFileSync(path.join(tmp, 'pkg', n)) })),
  };
}

// The 16 colours of a palette file: R G B lines, ";" comments.
function colours(data) {
  return data.toString('latin1').split(/\r?\n/).map((l) => l.replace(/;.*/, '').trim()).filter((l) => l)
    .map((l) => l.split(/\s+/).map(Number));
}
const show = (screen) => screen.rows.map((r) => r.trimEnd()).filter((r) => r).join(' / ');

module.exports = async function installed(peer, t) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `kova-package-${process.pid}-`));
  let pkg;
  try {
    pkg = freedosPackage(tmp);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  const dos = (n) => `\\${n.replace(/\//g, '\\')}`;
  const files = {};
  const autoexec = pkg.folders.map((f) => `MD ${dos(f)}`);
  pkg.files.forEach(({ name, data }, i) => {
    files[`PKG${i}.TMP`] = data;
    autoexec.push(`COPY B:PKG${i}.TMP A:${dos(name)} >NUL`);
  });
  autoexec.push('PATH A:\\BIN;%PATH%');
  for (const want of ['BIN/KOVA.COM', 'HELP/KOVA.HTM', 'NLS/KOVA.DE', 'NLS/KOVA.EN', 'SOURCE/KOVA/SOURCES.ZIP']) {
    t.ok(pkg.files.some((f) => f.name === want), `the package holds ${want} (${pkg.files.map((f) => f.name).join(' ')})`);
  }
  await peer.boot({ diskB: files, autoexec });

  for (const { name, data } of pkg.files) {
    const there = await peer.readFile(name);
    t.ok(there && Buffer.compare(there, data) === 0, `${dos(name)} on the diskette is the package's file`);
  }

  // "HELP KOVA" opens KOVA.HTM in the help folder: an HTML page of KOVA's own.
  const help = await peer.readFile('HELP/KOVA.HTM');
  t.ok(help && /<title>KOVA [0-9.]+<\/title>/.test(help.toString('latin1')) && help.toString('latin1').includes('<pre>'),
    '\\HELP\\KOVA.HTM is an HTML page titled KOVA');

  // At the root, where no KOVA.COM is: the one in \BIN, through the PATH.
  // /? shows the options and loads nothing.
  let r = await peer.run('KOVA /?');
  t.equal(r.code, 0, 'KOVA /? from \\BIN through the PATH: errorlevel');
  let screen = await peer.screen();
  t.ok(screen.rows.some((row) => row.startsWith('Usage: KOVA')), `KOVA /? shows the usage: ${show(screen)}`);

  // The catalogs from \NLS, through NLSPATH: LANG=DE gives the German usage
  // and refusal, with the errorlevels as in English; without LANG, English.
  // \NLS is neither beside \BIN\KOVA.COM nor its NLS folder: without NLSPATH
  // KOVA finds no catalog.
  await peer.run('SET LANG=DE');
  r = await peer.run('KOVA /X');
  t.equal(r.code, 2, 'KOVA /X with LANG=DE and no NLSPATH: errorlevel');
  screen = await peer.screen();
  t.ok(screen.rows.some((row) => row.startsWith('Unknown option /X (KOVA /? lists the options)')),
    `KOVA /X with LANG=DE and no NLSPATH refuses in English: ${show(screen)}`);
  await peer.run('SET NLSPATH=A:\\NLS');
  r = await peer.run('KOVA /?');
  t.equal(r.code, 0, 'KOVA /? with LANG=DE: errorlevel');
  screen = await peer.screen();
  t.ok(screen.rows.some((row) => row.startsWith('Aufruf: KOVA [/K] [/N] [/Q] [DATEI]')),
    `KOVA /? with LANG=DE shows the German usage: ${show(screen)}`);
  r = await peer.run('KOVA /X');
  t.equal(r.code, 2, 'KOVA /X with LANG=DE: errorlevel');
  screen = await peer.screen();
  t.ok(screen.rows.some((row) => row.startsWith('Unbekannte Option /X (KOVA /? zeigt die Optionen)')),
    `KOVA /X with LANG=DE refuses in German: ${show(screen)}`);
  await peer.run('SET LANG=');

  // Loaded with a palette the package put in \DOC\KOVA: its colours on the screen.
  const amber = pkg.files.find((f) => f.name === 'DOC/KOVA/AMBER.PAL');
  t.ok(amber, 'the package holds DOC/KOVA/AMBER.PAL');
  r = await peer.run('KOVA \\DOC\\KOVA\\AMBER.PAL');
  t.equal(r.code, 0, 'KOVA \\DOC\\KOVA\\AMBER.PAL: errorlevel');
  screen = await peer.screen();
  t.ok(screen.rows.some((row) => row.startsWith('KOVA loaded, press Ctrl-RightShift-P to activate.')),
    `the screen after KOVA says it is loaded: ${show(screen)}`);
  t.equal(await peer.dac(), colours(amber.data), 'the colours after loading with AMBER.PAL');

  const version = fs.readFileSync(path.join(SOURCE, 'VERSION'), 'latin1').trim();
  const title = `╒════ KOVA: Palette Changer, v${version} ═════╕`;
  await peer.keys('ctrl+rshift+p');
  let last;
  await waitFor(async () => (last = await peer.screen()).rows[7].slice(29, 70) === title,
    { seconds: 15, what: 'the window over the prompt' }).catch((e) => {
    throw new Error(`${e.message.split('; last seen')[0]}; row 8 shows: ${last ? last.rows[7].trimEnd() : 'nothing'}`);
  });
  await peer.keys('esc');
  await waitFor(async () => (last = await peer.screen()).rows[7].slice(29, 70) !== title,
    { seconds: 10, what: 'the window to close' });
  t.log(`installed from the package: ${pkg.files.map((f) => dos(f.name)).join(' ')}; /? (in English and German) and KOVA AMBER.PAL from \\BIN, the window opened`);
};
