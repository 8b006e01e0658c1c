// The verifier's reader of a claim's fields: exactly JSON's grammar, byte for byte against
// JSON.parse on a table of edge cases and on many random texts and their broken copies,
// the same values for the fields it is asked for, and its depth limit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFields } from '../../tools/lib/claim-text.mjs';

// The reader knows no claim: the verifier hands it the rules' own limit.
const DEPTH_MAX = 64;
import { loadRules } from '../lib/engines.mjs';

const SV = await loadRules(['game/js/rules/path.js']);

// What JSON.parse makes of the bytes, as the reader's answer would be: the fields named, or
// { top: null } for a value that is no object, or a refusal.
function parsed(bytes, names) {
  let v;
  try { v = JSON.parse(bytes.toString('utf8')); } catch { return { error: 'not JSON' }; }
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return { top: null };
  const fields = {};
  for (const k of names) if (Object.hasOwn(v, k)) Object.defineProperty(fields, k, { value: v[k], enumerable: true, writable: true, configurable: true });
  return { fields };
}

const same = (bytes, names, what) => assert.deepEqual(readFields(bytes, names, DEPTH_MAX), parsed(bytes, names), what);

test('the reader takes and refuses exactly what JSON.parse does, and reads the fields alike', () => {
  const TEXTS = [
    '', ' ', '{}', '[]', '0', '-0', '1', '"a"', 'true', 'false', 'null', '{"a":1}', ' {"a" : [1, {"b": null}] } ',
    '{"a":1,}', '[1,]', '{,}', '[,1]', '{"a"}', '{"a":}', '{a:1}', "{'a':1}", '{"a":1 "b":2}', '{"a":1}}', '{"a":1}x',
    '01', '-', '-01', '1.', '.1', '1.e5', '1e', '1e+', '1E-7', '-0.0e0', '+1', '0x10', 'NaN', 'Infinity', '1e400', '-1e400',
    '"\\u00e9"', '"\\uD800"', '"\\udc00\\ud800"', '"\\u12"', '"\\u12G4"', '"\\x"', '"\\/\\b\\f\\n\\r\\t\\"\\\\"', '"\\', '"abc',
    '"a\tb"', '"a\u001fb"', '"a\u007fb"', 'tru', 'truee', 'nul', 'falsy', '\ufeff{}', '{"a":1}\u00a0', '\u2028{}',
    '{"a":1,"a":2}', '{"\\u0061":3}', '{"__proto__":{"a":1}}', '{"a":{"a":{"a":[[[]]]}}}', '[[[[[[[[[[]]]]]]]]]]',
    '{"a":"x","b":[1,2,3],"c":{"d":"\\ud83c\\udf19"}}', '\t\r\n {"a":1}\t\r\n ', '{"a"\n:\n1\n}', '{"a":1}\u000b',
  ];
  for (const t of TEXTS) same(Buffer.from(t), ['a', 'b', 'c', '__proto__'], JSON.stringify(t));
  // Bytes that are no UTF-8: inside a text they are taken (JSON.parse reads U+FFFD), outside refused.
  const raw = (...parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
  for (const bad of [[0x80], [0xC0, 0x22], [0xF4, 0x90, 0x80, 0x80], [0xED, 0xA0, 0x80], [0xFF]]) {
    same(raw('{"a":"', bad, '"}'), ['a'], `in a text: ${bad}`);
    same(raw('{"a":', bad, '1}'), ['a'], `outside: ${bad}`);
    same(raw('{"', bad, '":1}'), ['a'], `in a key: ${bad}`);
  }
});

test('the reader agrees with JSON.parse on random texts and on every kind of break in them', () => {
  const r = SV.rng(2027);
  const pick = (a) => a[Math.floor(r() * a.length)];
  const spaces = ['', ' ', '\n', '\t', '\r\n '];
  function value(depth) {
    const k = depth > 4 ? Math.floor(r() * 4) : Math.floor(r() * 6);
    const sp = () => pick(spaces);
    if (k === 0) return pick(['0', '-1', '3.25', '1e3', '-0.5E-2', '12345678901234567890', '1e400']);
    if (k === 1) return pick(['"a"', '""', '"\\u00e9\\n"', '"\\ud800"', '"é🌙"', '"level"', '"\\"\\\\"']);
    if (k === 2) return pick(['true', 'false', 'null']);
    if (k === 3) return pick(['[]', '{}']);
    if (k === 4) return `[${sp()}${Array.from({ length: 1 + Math.floor(r() * 3) }, () => value(depth + 1)).join(`${sp()},${sp()}`)}${sp()}]`;
    return `{${sp()}${Array.from({ length: 1 + Math.floor(r() * 3) }, () => `${pick(['"a"', '"b"', '"\\u0061"', '"c"'])}${sp()}:${sp()}${value(depth + 1)}`).join(`${sp()},${sp()}`)}${sp()}}`;
  }
  const BREAKS = [...'{}[]",:\\ 0123456789.eE+-tfnulx', '\u0000', '\u001f', 'é', '\ufeff'].map((c) => Buffer.from(c));
  let refused = 0, n = 0;
  for (let k = 0; k < 3000; k++) {
    const good = Buffer.from(`${pick(spaces)}{"a":${value(1)},"b":${value(1)}}${pick(spaces)}`);
    same(good, ['a', 'b'], good.toString());
    for (let m = 0; m < 4; m++) {
      const at = Math.floor(r() * good.length), how = Math.floor(r() * 3), c = pick(BREAKS);
      const broken = how === 0 ? Buffer.concat([good.subarray(0, at), good.subarray(at + 1)])
        : Buffer.concat([good.subarray(0, at), c, good.subarray(at + (how === 1 ? 1 : 0))]);
      const want = parsed(broken, ['a', 'b']);
      assert.deepEqual(readFields(broken, ['a', 'b'], DEPTH_MAX), want, broken.toString());
      if (want.error) refused++;
      n++;
    }
  }
  // The breaks must be real ones for the most part, or the comparison shows nothing.
  assert.ok(refused > n / 2, `${refused} of ${n} broken texts refused`);
});

test('the reader refuses nesting past its limit, wherever it lies, and takes it up to the limit', () => {
  const nest = (n) => '['.repeat(n) + ']'.repeat(n);
  const CASES = [
    [nest(DEPTH_MAX), { top: null }],
    [nest(DEPTH_MAX + 1), { error: `nested deeper than ${DEPTH_MAX}` }],
    [`{"a":${nest(DEPTH_MAX - 1)}}`, { fields: { a: JSON.parse(nest(DEPTH_MAX - 1)) } }],
    [`{"a":${nest(DEPTH_MAX)}}`, { error: `nested deeper than ${DEPTH_MAX}` }],
    [`{"x":${'{"y":'.repeat(DEPTH_MAX)}1${'}'.repeat(DEPTH_MAX)}}`, { error: `nested deeper than ${DEPTH_MAX}` }],
    ['['.repeat(1 << 20), { error: `nested deeper than ${DEPTH_MAX}` }],
  ];
  for (const [t, want] of CASES) assert.deepEqual(readFields(Buffer.from(t), ['a'], DEPTH_MAX), want, t.slice(0, 80));
  assert.deepEqual(readFields(Buffer.from('{"a":[[1]]}'), ['a'], 2), { error: 'nested deeper than 2' });
});
