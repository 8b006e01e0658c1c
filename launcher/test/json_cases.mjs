// The table of json_cases.txt against node's own JSON.parse, on the bytes as the page
// receives them (the bootstrap hands a byte that is no UTF-8 on as U+FFFD; a leading
// byte-order mark stays a character): the table says what the page can read.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import test from 'node:test';
import assert from 'node:assert/strict';

const file = fileURLToPath(new URL('json_cases.txt', import.meta.url));

// The text's bytes: \xNN, \n, \r, \t and \\ undone.
function bytes(text) {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c !== '\\') { out.push(...Buffer.from(c, 'utf8')); continue; }
    const e = text[++i];
    if (e === 'x') { out.push(parseInt(text.slice(i + 1, i + 3), 16)); i += 2; }
    else out.push({ n: 10, r: 13, t: 9, '\\': 92 }[e]);
  }
  return Uint8Array.from(out);
}

test('every case of the JSON table is read by JSON.parse exactly when the table says yes', () => {
  const lines = readFileSync(file, 'utf8').split('\n').filter((l) => l && !l.startsWith('#'));
  assert.ok(lines.length > 50);
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  for (const line of lines) {
    const verdict = line.slice(0, line.indexOf(' ')), text = line.slice(line.indexOf(' ') + 1);
    assert.ok(verdict === 'yes' || verdict === 'no', line);
    let read = true;
    try { JSON.parse(decoder.decode(bytes(text))); } catch (e) { read = false; }
    assert.equal(read, verdict === 'yes', `JSON.parse on ${text}`);
  }
});
