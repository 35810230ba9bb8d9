// Every catalog in nls/ against the messages built into KOVA.COM
// (src/app/messages.def): the same set.number keys, each once; the same
// placeholders in the same order; within the reader's 160 characters, and the
// usage's lines within a screen line; no broken line; code page 437 (no
// UTF-8), CR LF line ends. KOVA.EN says exactly what is built in.
// Usage: node catalogs.js SOURCE-ROOT
'use strict';
const fs = require('fs');
const path = require('path');

const root = process.argv[2];
const TextRoom = 160;
const failures = [];
const fail = (where, what) => failures.push(`${where}: ${what}`);

// The English: KOVA_MESSAGE(Name, set, number, "text") lines.
const english = new Map();
for (const line of fs.readFileSync(path.join(root, 'src/app/messages.def'), 'latin1').split('\n')) {
  if (!line.startsWith('KOVA_MESSAGE(')) continue;
  const m = /^KOVA_MESSAGE\((\w+), (\d+), (\d+), "((?:[^"\\]|\\.)*)"\)$/.exec(line);
  if (!m) {
    fail('messages.def', `not a message line: ${line}`);
    continue;
  }
  const key = `${m[2]}.${m[3]}`;
  if (english.has(key)) fail('messages.def', `${key} twice`);
  english.set(key, m[4].replace(/\\(.)/g, '$1'));
}
if (english.size < 60) fail('messages.def', `only ${english.size} messages read`);

const placeholders = (t) => (t.match(/%./g) || []).filter((p) => p !== '%%').join(' ');

// A catalog's lines as KOVA reads them, but where KOVA skips a broken line
// this names it.
function read(name) {
  const bytes = fs.readFileSync(path.join(root, 'nls', name));
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] === 0x0a && bytes[i - 1] !== 0x0d) fail(name, `byte ${i}: a line end without CR`);
    if (bytes[i] === 0x0d && bytes[i + 1] !== 0x0a) fail(name, `byte ${i}: a CR alone`);
    // A UTF-8 sequence: a lead byte and its continuation, which CP437 text
    // (box characters after letters) does not hold.
    if (bytes[i] >= 0xc2 && bytes[i] <= 0xf4 && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0xbf)
      fail(name, `byte ${i}: UTF-8, not code page 437`);
  }
  if (bytes.length && bytes[bytes.length - 1] !== 0x0a) fail(name, 'the last line has no line end');
  const texts = new Map();
  bytes
    .toString('latin1')
    .split('\r\n')
    .forEach((line, i) => {
      const where = `${name} line ${i + 1}`;
      if (line === '' || line.startsWith('#')) return;
      const m = /^(\d{1,3})\.(\d{1,3}):(.*)$/.exec(line);
      if (!m) return fail(where, `broken: ${line}`);
      const key = `${+m[1]}.${+m[2]}`;
      let text = '';
      for (let k = 0; k < m[3].length; ++k) {
        const c = m[3][k];
        if (c === '\\') {
          const e = m[3][++k];
          if (e === 'n') text += '\r\n';
          else if (e === 't') text += '\t';
          else if (e === '\\') text += '\\';
          else return fail(where, `bad escape \\${e || ''}`);
        } else if (c < ' ' && c !== '\t') {
          return fail(where, 'a control character');
        } else {
          text += c;
        }
      }
      if (texts.has(key)) fail(where, `${key} twice`);
      texts.set(key, text);
    });
  return texts;
}

const files = fs.readdirSync(path.join(root, 'nls')).filter((f) => /^KOVA\.[A-Z]{2}$/.test(f));
for (const must of ['KOVA.EN', 'KOVA.DE', 'KOVA.FR', 'KOVA.ES'])
  if (!files.includes(must)) fail('nls', `${must} is missing`);

for (const name of files) {
  const texts = read(name);
  for (const key of english.keys()) if (!texts.has(key)) fail(name, `${key} is missing`);
  for (const [key, text] of texts) {
    const where = `${name} ${key}`;
    if (!english.has(key)) {
      fail(where, 'no such message');
      continue;
    }
    if (placeholders(text) !== placeholders(english.get(key)))
      fail(where, `placeholders "${placeholders(text)}", the English has "${placeholders(english.get(key))}"`);
    if (text.length > TextRoom) fail(where, `${text.length} characters, more than ${TextRoom}`);
    // The banner and the usage as the screen shows them, a line each.
    if (/^[12]\./.test(key))
      for (const part of text.split('\r\n'))
        if (part.replace('%s', '9.99').length > 79) fail(where, 'longer than a screen line');
    if (name === 'KOVA.EN' && text !== english.get(key))
      fail(where, `"${text}", built in: "${english.get(key)}"`);
  }
}

if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`${files.join(', ')}: ${english.size} messages each, as the English`);
