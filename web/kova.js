// Boots DOSBox (js-dos) with KOVA.COM and the sample palettes on drive C:, loads
// KOVA at the prompt, and gives the chord button its keys. window.kova is for
// the page's test: the command interface once it is ready, and when it was.
'use strict';
window.kova = { ci: null, ciReadyAt: null };

// js-dos key numbers: left Ctrl, right Shift, P.
const CHORD = [341, 344, 80];

const DOSBOX_CONF = `[sdl]
autolock=false
[dosbox]
machine=svga_s3
[cpu]
core=normal
cycles=fixed 20000
[autoexec]
mount c .
c:
KOVA
echo ready> READY.TXT
`;

async function files() {
  const names = await (await fetch('dos/files.json')).json();
  return Promise.all(names.map(async (name) => ({
    path: name,
    contents: new Uint8Array(await (await fetch('dos/' + name)).arrayBuffer()),
  })));
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function sendChord() {
  const ci = window.kova.ci;
  if (!ci) return;
  for (const key of CHORD) ci.sendKeyEvent(key, true);
  await sleep(60);
  for (const key of CHORD.slice().reverse()) ci.sendKeyEvent(key, false);
}

files().then((initFs) => {
  Dos(document.getElementById('dos'), {
    dosboxConf: DOSBOX_CONF,
    initFs,
    pathPrefix: 'js-dos/emulators/',
    backend: 'dosbox',
    backendLocked: true,
    renderBackend: 'canvas',
    autoStart: true,
    kiosk: true,
    noCloud: true,
    onEvent: (event, ci) => {
      if (event === 'ci-ready') {
        window.kova.ci = ci;
        window.kova.ciReadyAt = performance.now();
      }
    },
  });
});

document.getElementById('chord').addEventListener('click', () => {
  sendChord();
});
