// Palette files as people share them, read into KOVA's 16 text colours, and
// KOVA's own format written back. One implementation for the page (a plain
// script: window.KovaFormats) and for Node (require).
//
// A palette here is { colours: [16 x [r, g, b]] (0 to 63, VGA attribute
// order), blink: true|false (the attribute's top bit blinks, or gives bright
// backgrounds), border: 0..15 }.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) module.exports = factory();
  else root.KovaFormats = factory();
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // The colours the video BIOS sets in a text mode.
  const STANDARD = [
    [0, 0, 0], [0, 0, 42], [0, 42, 0], [0, 42, 42], [42, 0, 0], [42, 0, 42], [42, 21, 0], [42, 42, 42],
    [21, 21, 21], [21, 21, 63], [21, 63, 21], [21, 63, 63], [63, 21, 21], [63, 21, 63], [63, 63, 21], [63, 63, 63],
  ];
  const NAMES = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown', 'light grey', 'dark grey',
    'light blue', 'light green', 'light cyan', 'light red', 'light magenta', 'yellow', 'white'];

  // Lines blink and border are written only by a KOVA that reads them (KOVA
  // 1.03 with `blink off` and `border N`); false keeps them in the page's
  // model and writes colours alone, for an older KOVA.
  const KOVA_READS_EXTRAS = true;

  const FORMATS = {
    kova: "KOVA's own format",
    hex: 'hex list',
    jasc: 'JASC-PAL',
    binary: 'binary palette (48 bytes)',
    iterm: 'iTerm2 .itermcolors',
    wt: 'Windows Terminal scheme (JSON)',
    base16: 'base16 scheme (YAML)',
    base24: 'base24 scheme (YAML)',
    xresources: 'Xresources',
  };

  // A file refused: `where` is "line N" or "offset N" (or nothing), `what`
  // what is wrong; the message is "line 3: 64 is more than 63".
  class FormatError extends Error {
    constructor(where, what) {
      super(where ? `${where}: ${what}` : what);
      this.name = 'FormatError';
      this.where = where || null;
      this.what = what;
    }
  }
  const atLine = (n, what) => new FormatError(`line ${n}`, what);
  // "only 2 values, 3 wanted", "only 1 value, 3 wanted": KOVA.COM's words.
  const only = (n, noun, wanted) => `only ${n} ${noun}${n === 1 ? '' : 's'}, ${wanted} wanted`;

  // 8 bits to the DAC's 6, to the nearest.
  const to6 = (v) => Math.floor((v * 63 + 127) / 255);
  // 6 bits to 8, for the colour picker.
  const to8 = (v) => Math.floor((v * 255 + 31) / 63);

  // ANSI order (black, red, green, yellow, blue, magenta, cyan, white) to the
  // VGA's (black, blue, green, cyan, red, magenta, brown, light grey): red and
  // blue change places, and so yellow and cyan, in both halves.
  const ANSI_TO_VGA = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15];
  function ansiToVga(list) {
    const out = [];
    for (let i = 0; i < 16; ++i) out[ANSI_TO_VGA[i]] = list[i];
    return out;
  }

  function bytesOf(input) {
    if (typeof input === 'string') {
      const out = new Uint8Array(input.length);
      for (let i = 0; i < input.length; ++i) out[i] = input.charCodeAt(i) & 0xff;
      return out;
    }
    return input instanceof Uint8Array ? input : new Uint8Array(input);
  }
  const hasBom = (b) => b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf;
  // Text of the bytes, a character a byte (CP437's printable ASCII is ASCII),
  // without a UTF-8 byte-order mark.
  function textOf(b) {
    let s = '';
    for (let i = hasBom(b) ? 3 : 0; i < b.length; ++i) s += String.fromCharCode(b[i]);
    return s;
  }
  // UTF-8 text, for the formats of today's terminals.
  function utf8Of(b) {
    const s = hasBom(b) ? b.subarray(3) : b;
    if (typeof TextDecoder !== 'undefined') return new TextDecoder('utf-8').decode(s);
    return Buffer.from(s).toString('utf8');
  }
  const lineAt = (text, index) => text.slice(0, index).split('\n').length;

  // ---- KOVA's own format: 16 lines "R G B", 0 to 63; ';' comments; blank
  // and comment lines do not count; Ctrl-Z ends the file. Also `blink on|off`
  // and `border N` lines. Refusals in KOVA.COM's words.
  function shownWord(w) {
    return w.length > 12 ? w.slice(0, 12) + '..' : w;
  }
  function extraLine(words, n, palette) {
    const key = words[0].toLowerCase();
    if (key === 'blink') {
      const v = (words[1] || '').toLowerCase();
      if (words.length !== 2 || (v !== 'on' && v !== 'off')) throw atLine(n, 'blink wants on or off');
      palette.blink = v === 'on';
      return true;
    }
    if (key === 'border') {
      if (words.length !== 2 || !/^\d{1,2}$/.test(words[1]) || Number(words[1]) > 15) {
        throw atLine(n, 'border wants a colour 0 to 15');
      }
      palette.border = Number(words[1]);
      return true;
    }
    return false;
  }
  // The lines of a text palette, up to a Ctrl-Z.
  function textLines(bytes) {
    const text = textOf(bytes);
    const end = text.indexOf('\x1a');
    return (end >= 0 ? text.slice(0, end) : text).split('\n');
  }
  function readKova(bytes) {
    const lines = textLines(bytes);
    const palette = { colours: [], blink: true, border: 0 };
    lines.forEach((raw, i) => {
      const n = i + 1;
      const words = raw.split(';')[0].split(/[ \t\r]+/).filter((w) => w);
      if (!words.length) return;
      if (/^[a-z]/i.test(words[0]) && extraLine(words, n, palette)) return;
      const values = [];
      for (const w of words) {
        if (palette.colours.length === 16) throw atLine(n, 'more than 16 colours');
        if (values.length === 3) throw atLine(n, 'more than three values');
        // As KOVA.COM: every character counts, leading zeros are digits (005 is 5).
        if (!/^\d+$/.test(w)) throw atLine(n, `${shownWord(w)} is not a number 0 to 63`);
        if (Number(w) > 63) throw atLine(n, `${shownWord(w)} is more than 63`);
        values.push(Number(w));
      }
      if (values.length < 3) throw atLine(n, only(values.length, 'value', 3));
      palette.colours.push(values);
    });
    if (palette.colours.length < 16) throw atLine(lines.length, only(palette.colours.length, 'colour', 16));
    return palette;
  }

  // ---- A hex list: 16 colours #RRGGBB or RRGGBB in VGA order, separated by
  // blanks, commas or tabs; ';' comments, '#' comments at the start of a line.
  const HEX = /^#?[0-9a-f]{6}$/i;
  const hexTriple = (w) => {
    const h = w.replace('#', '');
    return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
  };
  function hexWords(raw) {
    const words = raw.split(';')[0].split(/[ \t\r,]+/).filter((w) => w);
    // '#' opens a comment at the start of a line, unless six letters or
    // digits follow it: a colour (or a mistyped one, refused).
    if (/^\s*#/.test(raw) && !/^#[0-9a-z]{6}$/i.test(words[0] || '')) return [];
    return words;
  }
  function readHex(bytes) {
    const lines = textLines(bytes);
    const palette = { colours: [], blink: true, border: 0 };
    lines.forEach((raw, i) => {
      const n = i + 1;
      const words = hexWords(raw);
      if (!words.length) return;
      if (/^[a-z]{2}/i.test(words[0]) && !HEX.test(words[0]) && extraLine(words, n, palette)) return;
      for (const w of words) {
        if (!HEX.test(w)) throw atLine(n, `${shownWord(w)} is not a colour RRGGBB`);
        if (palette.colours.length === 16) throw atLine(n, 'more than 16 colours');
        palette.colours.push(hexTriple(w).map(to6));
      }
    });
    if (palette.colours.length < 16) throw atLine(lines.length, only(palette.colours.length, 'colour', 16));
    return palette;
  }

  // ---- JASC-PAL: "JASC-PAL", "0100", a count, then "R G B" lines of 0 to
  // 255. More than 16 colours: the first 16.
  function readJasc(bytes) {
    const lines = textOf(bytes).split('\n').map((l) => l.replace(/\r$/, ''));
    if (lines[0].trim().toUpperCase() !== 'JASC-PAL') throw atLine(1, 'JASC-PAL wanted');
    if ((lines[1] || '').trim() !== '0100') throw atLine(2, `${shownWord((lines[1] || '').trim()) || 'nothing'} is not version 0100`);
    const count = (lines[2] || '').trim();
    if (!/^\d+$/.test(count)) throw atLine(3, `${shownWord(count) || 'nothing'} is not a count of colours`);
    if (Number(count) < 16) throw atLine(3, only(Number(count), 'colour', 16));
    const colours = [];
    for (let i = 3; colours.length < 16; ++i) {
      const n = i + 1;
      if (i >= lines.length) throw atLine(lines.length, only(colours.length, 'colour', 16));
      const words = lines[i].split(/[ \t]+/).filter((w) => w);
      if (!words.length) continue;
      if (words.length > 3) throw atLine(n, 'more than three values');
      for (const w of words) {
        if (!/^\d+$/.test(w)) throw atLine(n, `${shownWord(w)} is not a number 0 to 255`);
        if (w.length > 12 || Number(w) > 255) throw atLine(n, `${shownWord(w)} is more than 255`);
      }
      if (words.length < 3) throw atLine(n, only(words.length, 'value', 3));
      colours.push(words.map((w) => to6(Number(w))));
    }
    return { colours, blink: true, border: 0 };
  }

  // ---- A binary palette: exactly 48 bytes, R G B for colours 0 to 15, 0 to 63.
  function readBinary(bytes) {
    if (bytes.length !== 48) throw new FormatError(null, `${bytes.length} bytes, a binary palette has 48`);
    const colours = [];
    for (let i = 0; i < 48; ++i) {
      if (bytes[i] > 63) throw new FormatError(`offset ${i}`, `${bytes[i]} is more than 63`);
      if (i % 3 === 0) colours.push([]);
      colours[colours.length - 1].push(bytes[i]);
    }
    return { colours, blink: true, border: 0 };
  }

  // ---- Terminal schemes: 16 colours in ANSI order (8 bits a component), and
  // maybe a background and a foreground, made into a KOVA palette.
  //
  // - The order becomes the VGA's (ansiToVga).
  // - The background becomes colour 0 and the foreground colour 7, the colours
  //   DOS writes its text in (options.backgroundForeground, on by default);
  //   the scheme's own black and white then give way.
  // - A bright colour the scheme gives the same as its normal one (base16
  //   has 8 hues only) is made as the VGA makes its bright colours: 21 more
  //   in each component, at most 63.
  // - Yellow goes to colour 6 as it is: DOS's brown is the VGA's dark yellow.
  const SCHEME_DEFAULTS = { backgroundForeground: true };
  function schemePalette(scheme, options = {}) {
    const opts = { ...SCHEME_DEFAULTS, ...options };
    const ansi = scheme.ansi.map((c) => c.map(to6));
    const derived = [];
    for (let i = 0; i < 8; ++i) {
      const same = scheme.ansi[i + 8].every((v, k) => v === scheme.ansi[i][k]);
      if (same) {
        ansi[i + 8] = ansi[i].map((v) => Math.min(63, v + 21));
        derived.push(ANSI_TO_VGA[i + 8]);
      }
    }
    const colours = ansiToVga(ansi);
    const notes = ['ANSI order mapped to the VGA text order: 1<->4, 3<->6, 9<->12, 11<->14 (red and blue change places, yellow goes to 6, brown).'];
    if (opts.backgroundForeground && scheme.background) {
      colours[0] = scheme.background.map(to6);
      notes.push('The background is colour 0 (the scheme\'s black gives way).');
    }
    if (opts.backgroundForeground && scheme.foreground) {
      colours[7] = scheme.foreground.map(to6);
      notes.push('The foreground is colour 7 (the scheme\'s white gives way).');
    }
    if (derived.length) {
      notes.push(`Colours ${derived.sort((a, b) => a - b).join(', ')} made brighter from their normal colours: the scheme repeats them.`);
    }
    return { colours, blink: true, border: 0, notes };
  }

  // #rrggbb, rrggbb, #rgb, rgb:rr/gg/bb (1 to 4 hex digits a component).
  function colourValue(v) {
    const s = String(v).trim().replace(/^["']|["']$/g, '');
    let m = /^#?([0-9a-f]{6})$/i.exec(s);
    if (m) return hexTriple(m[1]);
    m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(s);
    if (m) return [m[1], m[2], m[3]].map((h) => parseInt(h + h, 16));
    m = /^rgb:([0-9a-f]{1,4})\/([0-9a-f]{1,4})\/([0-9a-f]{1,4})$/i.exec(s);
    if (m) return [m[1], m[2], m[3]].map((h) => Math.round((parseInt(h, 16) * 255) / (16 ** h.length - 1)));
    return null;
  }

  // iTerm2: an XML property list, "Ansi 0 Color" ... "Ansi 15 Color",
  // "Background Color", "Foreground Color"; components 0 to 1.
  function readIterm(bytes) {
    const text = utf8Of(bytes);
    const entries = {};
    const re = /<key>\s*([^<]*?)\s*<\/key>\s*<dict>([\s\S]*?)<\/dict>/g;
    let m;
    while ((m = re.exec(text))) entries[m[1]] = { body: m[2], at: re.lastIndex - '</dict>'.length - m[2].length };
    const colour = (name, needed) => {
      const e = entries[name];
      if (!e) {
        if (needed) throw new FormatError(null, `${name} is missing`);
        return null;
      }
      return ['Red', 'Green', 'Blue'].map((c) => {
        const v = new RegExp(`<key>\\s*${c} Component\\s*</key>\\s*<(?:real|integer)>\\s*([^<]*?)\\s*</`).exec(e.body);
        if (!v) throw atLine(lineAt(text, e.at), `${name} has no ${c} Component`);
        const n = lineAt(text, e.at + v.index + v[0].lastIndexOf('<', v[0].length - 3));
        const f = Number(v[1]);
        if (!(v[1] !== '' && f >= 0 && f <= 1)) throw atLine(n, `${c} Component of ${name} is ${shownWord(v[1])}, not 0 to 1`);
        return Math.round(f * 255);
      });
    };
    const ansi = [];
    for (let i = 0; i < 16; ++i) ansi.push(colour(`Ansi ${i} Color`, true));
    return { ansi, background: colour('Background Color', false), foreground: colour('Foreground Color', false) };
  }

  // Windows Terminal: a scheme object (or settings with "schemes": the first).
  const WT_KEYS = ['black', 'red', 'green', 'yellow', 'blue', 'purple', 'cyan', 'white', 'brightBlack', 'brightRed',
    'brightGreen', 'brightYellow', 'brightBlue', 'brightPurple', 'brightCyan', 'brightWhite'];
  function readWt(bytes) {
    const text = utf8Of(bytes);
    let data;
    try {
      data = JSON.parse(text.replace(/^\s*\/\/.*$/gm, ''));
    } catch (e) {
      const pos = /position (\d+)/.exec(e.message);
      throw new FormatError(pos ? `line ${lineAt(text, Number(pos[1]))}` : null, 'not JSON');
    }
    if (data && Array.isArray(data.schemes)) data = data.schemes[0];
    if (!data || typeof data !== 'object') throw new FormatError(null, 'no colour scheme in it');
    const get = (key, needed) => {
      let k = key;
      if (!(k in data) && key.includes('urple')) k = key.replace('Purple', 'Magenta').replace('purple', 'magenta');
      if (!(k in data)) {
        if (needed) throw new FormatError(null, `${key} is missing`);
        return null;
      }
      const c = colourValue(data[k]);
      if (!c) {
        const at = text.indexOf(`"${k}"`);
        throw new FormatError(at >= 0 ? `line ${lineAt(text, at)}` : null, `${k} is not a colour #RRGGBB`);
      }
      return c;
    };
    return { ansi: WT_KEYS.map((k) => get(k, true)), background: get('background', false), foreground: get('foreground', false) };
  }

  // base16 and base24 YAML: base00 ... base0F (base17). Their bases in ANSI
  // order: 0 base00, 1-6 base08 base0B base0A base0D base0E base0C, 7 base05,
  // 8 base03, 15 base07; bright 9-14 are base16's 1-6 again, base24's
  // base12 base14 base13 base16 base17 base15. Background base00, foreground
  // base05.
  const BASE16_ANSI = ['00', '08', '0B', '0A', '0D', '0E', '0C', '05', '03', '08', '0B', '0A', '0D', '0E', '0C', '07'];
  const BASE24_ANSI = ['00', '08', '0B', '0A', '0D', '0E', '0C', '05', '03', '12', '14', '13', '16', '17', '15', '07'];
  function readBase(bytes) {
    const text = utf8Of(bytes);
    const bases = {};
    text.split('\n').forEach((raw, i) => {
      const m = /^\s*["']?base([0-9a-f]{2})["']?\s*:\s*(.*?)\s*$/i.exec(raw);
      if (!m) return;
      const value = m[2].replace(/\s+#.*$/, '');
      const c = colourValue(value);
      if (!c) throw atLine(i + 1, `base${m[1].toUpperCase()} is not a colour RRGGBB`);
      bases[m[1].toUpperCase()] = c;
    });
    const base24 = ['10', '11', '12', '13', '14', '15', '16', '17'].some((k) => k in bases);
    const map = base24 ? BASE24_ANSI : BASE16_ANSI;
    const ansi = map.map((k) => {
      if (!(k in bases)) throw new FormatError(null, `base${k} is missing`);
      return bases[k];
    });
    return { base24, ansi, background: bases['00'], foreground: bases['05'] };
  }

  // Xresources: *color0: #rrggbb ... *.color15, *background, *foreground;
  // '!' comments, '#' preprocessor lines.
  function readXresources(bytes) {
    const text = utf8Of(bytes);
    const found = {};
    text.split('\n').forEach((raw, i) => {
      if (/^\s*[!#]/.test(raw)) return;
      const m = /^\s*(?:[\w.\-*]*[*.])?(color(\d+)|background|foreground)\s*:\s*(\S*)/i.exec(raw);
      if (!m) return;
      const key = m[2] !== undefined ? `color${Number(m[2])}` : m[1].toLowerCase();
      if (m[2] !== undefined && Number(m[2]) > 15) return;
      const c = colourValue(m[3]);
      if (!c) throw atLine(i + 1, `${key} is not a colour #RRGGBB`);
      found[key] = c;
    });
    const ansi = [];
    for (let i = 0; i < 16; ++i) {
      if (!found[`color${i}`]) throw new FormatError(null, `color${i} is missing`);
      ansi.push(found[`color${i}`]);
    }
    return { ansi, background: found.background || null, foreground: found.foreground || null };
  }

  // ---- Which format a file is in, from its content.
  function detect(bytes) {
    const text = textOf(bytes);
    const head = text.replace(/^\s+/, '');
    if (/^JASC-PAL\s/i.test(head + '\n')) return 'jasc';
    if (/^(<\?xml|<!DOCTYPE plist|<plist)/i.test(head)) return 'iterm';
    if (/^[{[]/.test(head)) return 'wt';
    if (/^\s*["']?base0[0-9a-f]["']?\s*:/im.test(text)) return /^\s*["']?base1[0-7]["']?\s*:/im.test(text) ? 'base24' : 'base16';
    if (/^\s*[\w.\-*]*[*.]color\d+\s*:/im.test(text)) return 'xresources';
    if (bytes.length === 48) return 'binary';
    // Control characters other than tab, line ends and Ctrl-Z: binary.
    for (const b of bytes) if (b < 0x20 && b !== 9 && b !== 10 && b !== 13 && b !== 0x1a) return 'binary';
    // The first colour word decides between a hex list and R G B lines.
    for (const raw of text.split('\x1a')[0].split('\n')) {
      const words = hexWords(raw);
      if (!words.length || /^(blink|border)$/i.test(words[0])) continue;
      return HEX.test(words[0]) ? 'hex' : 'kova';
    }
    return 'kova';
  }

  // Reads a file: { format, colours, blink, border, notes }. Throws
  // FormatError. options: { format (instead of detecting it),
  // backgroundForeground (terminal schemes; default true) }.
  function read(input, options = {}) {
    const bytes = bytesOf(input);
    const format = options.format || detect(bytes);
    let palette;
    switch (format) {
      case 'kova': palette = readKova(bytes); break;
      case 'hex': palette = readHex(bytes); break;
      case 'jasc': palette = readJasc(bytes); break;
      case 'binary': palette = readBinary(bytes); break;
      case 'iterm': palette = schemePalette(readIterm(bytes), options); break;
      case 'wt': palette = schemePalette(readWt(bytes), options); break;
      case 'base16':
      case 'base24': palette = schemePalette(readBase(bytes), options); break;
      case 'xresources': palette = schemePalette(readXresources(bytes), options); break;
      default: throw new FormatError(null, `no format ${format}`);
    }
    return { format, notes: [], ...palette };
  }

  // KOVA's own format, CRLF, as bytes: a header, 16 lines "R G B" with the
  // colour's name; blink and border lines only where they differ from the
  // standard and only when extras is true (default: KOVA_READS_EXTRAS).
  function write(palette, { title = 'KOVA palette', extras = KOVA_READS_EXTRAS } = {}) {
    const pad = (v) => String(v).padStart(2, ' ');
    const lines = [`; ${title.replace(/[\r\n]/g, ' ')}`, '; One line per text colour 0 to 15: red green blue, each 0 to 63.'];
    palette.colours.forEach((c, i) => lines.push(`${c.map(pad).join(' ')}   ; ${NAMES[i]}`));
    if (extras && palette.blink === false) lines.push('blink off');
    if (extras && palette.border) lines.push(`border ${palette.border}`);
    return bytesOf(lines.join('\r\n') + '\r\n');
  }

  return { STANDARD, NAMES, FORMATS, KOVA_READS_EXTRAS, FormatError, to6, to8, ansiToVga, detect, read, write, schemePalette };
});
