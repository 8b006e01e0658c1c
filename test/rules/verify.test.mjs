// The verifier a game server runs: exit statuses and error lines for every kind of input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, copyFileSync, cpSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';
import { SV, botGame } from './fixtures/sim-games.mjs';
import { withNameBytes, BAD_NAMES } from './fixtures/crafted-codes.mjs';

const VERIFY = path.join(ROOT, 'tools/verify');
const won = botGame(0, 4242);
const claim = { level: 0, seed: 4242, log: won.log, last: won.last };
const shot = won.log.findIndex((e, i) => i > 3 && e.length === 2);

function verify(input, args = [], bin = VERIFY) {
  return new Promise((resolve) => {
    const child = execFile(bin, args, { encoding: 'utf8', timeout: 30000 }, (e, out, err) => {
      resolve({ status: e ? e.code : 0, out: out.trim(), err: err.trim() });
    });
    child.stdin.end(input);
  });
}
const json = (o) => JSON.stringify({ ...claim, ...o });

test('the verifier confirms wins, reports other games, and names what is wrong with malformed claims', async () => {
  const record = JSON.stringify({ thang: true, diem: won.game.score, nhip: won.game.nhip, giay: won.game.time, total: SV.claimTotal(claim, SV.resultOf(won.game)) });
  const cases = [
    ['a won game', json({}), 0, record],
    ['a won game with its sky given', json({ sky: 0 }), 0, record],
    ['a game cut short', json({ log: won.log.slice(0, 10), last: won.log[9][0] + 1 }), 1, /^\{"thang":false,"diem":(\d+),.*"total":\1\}$/],
    ['a shot in the cool-down', json({ log: [...won.log.slice(0, shot), [won.log[shot - 1][0] + 1, 0], ...won.log.slice(shot)] }), 2, 'null'],
    ['an entry after the last step', json({ log: [...won.log, [won.last + 1, 0]], last: won.last }), 2, 'null'],
    ['not JSON', '{"level": 0,', 3, 'verify: input: not JSON'],
    ['empty input', '', 3, 'verify: input: not JSON'],
    ['a list', '[1, 2]', 3, 'verify: input: not a JSON object'],
    ['no level', json({ level: undefined }), 3, 'verify: level: missing'],
    ['a level of 40', json({ level: 40 }), 3, 'verify: level: not a whole number 0..39'],
    ['a level of -1', json({ level: -1 }), 3, 'verify: level: not a whole number 0..39'],
    ['a level as text', json({ level: '3' }), 3, 'verify: level: not a whole number 0..39'],
    ['a level of 2.5', json({ level: 2.5 }), 3, 'verify: level: not a whole number 0..39'],
    ['no seed', json({ seed: undefined }), 3, 'verify: seed: missing'],
    ['a seed as text', json({ seed: '4242' }), 3, 'verify: seed: not a finite number'],
    ['an infinite seed', json({ seed: 1 }).replace('"seed":1', '"seed":1e999'), 3, 'verify: seed: not a finite number'],
    ['a null seed', json({ seed: null }), 3, 'verify: seed: not a finite number'],
    ['no log', json({ log: undefined }), 3, 'verify: log: missing'],
    ['a log that is not a list', json({ log: { 0: [1] } }), 3, 'verify: log: not a list'],
    ['an entry that is a number', json({ log: [5] }), 3, 'verify: log[0]: not [step] or [step, angle]'],
    ['an empty entry', json({ log: [[]] }), 3, 'verify: log[0]: not [step] or [step, angle]'],
    ['an entry of three', json({ log: [[300, 1, 2]] }), 3, 'verify: log[0]: not [step] or [step, angle]'],
    ['a fractional step', json({ log: [[300.5, 1]] }), 3, 'verify: log[0]: step not a whole number'],
    ['a negative step', json({ log: [[-1]] }), 3, 'verify: log[0]: step not a whole number'],
    ['a step as text', json({ log: [['300', 1]] }), 3, 'verify: log[0]: step not a whole number'],
    ['a fractional angle', json({ log: [[300, 1.5]] }), 3, 'verify: log[0]: angle not a whole number'],
    ['an angle as text', json({ log: [[300, 'up']] }), 3, 'verify: log[0]: angle not a whole number'],
    ['no last step', json({ last: undefined }), 3, 'verify: last: missing'],
    ['a fractional last step', json({ last: 10.5 }), 3, 'verify: last: not a whole number of steps'],
    ['a last step beyond two hours', json({ last: 864001 }), 3, 'verify: last: more than 864000 steps (two hours)'],
    ['a log longer than the last step allows', json({ log: Array(12).fill([5]), last: 10 }), 3, 'verify: log: 12 entries, more than 10 steps allow'],
    ['a sky of 4', json({ sky: 4 }), 3, 'verify: sky: not a sky kind 0..3'],
    ['a sky as text', json({ sky: 'rain' }), 3, 'verify: sky: not a sky kind 0..3'],
  ];
  const results = await Promise.all(cases.map((c) => verify(c[1])));
  for (const [k, [what, , status, want]] of cases.entries()) {
    const r = results[k];
    assert.equal(r.status, status, `${what}: ${r.err}`);
    const line = status === 3 ? r.err : r.out;
    if (want instanceof RegExp) assert.match(line, want, what);
    else assert.equal(line, want, what);
    if (status === 3) assert.equal(r.out, '', what);
  }
});

test('the verifier reads a claim from a file named on its command line', async () => {
  const dir = path.join(ROOT, 'test/rules/fixtures');
  const r = await verify('', [path.join(dir, 'sim-claim-missing.json')]);
  assert.equal(r.status, 3);
  assert.match(r.err, /^verify: input: cannot be read \(ENOENT\)$/);
  const file = path.join(dir, 'sim-claim-level0.json');
  const ok = await verify('', [file]);
  assert.equal(ok.status, 0, ok.err);
  assert.equal(JSON.parse(ok.out).thang, true);
});

test('the verifier confirms a drawn river\'s claim, named by its code, and refuses a damaged code', async () => {
  const { riverBotGame } = await import('./fixtures/sim-games.mjs');
  const g = riverBotGame({ ...SV.blankRiver(), name: 'Sông thử', sky: 1 }, 99);
  assert.equal(g.state, 'won');
  const c = SV.claimForm(SV.claimOf(g));
  const code = c.river;
  const record = { ...SV.resultOf(g), total: SV.claimTotal(c, SV.resultOf(g)) };
  assert.ok(record.total > record.diem, 'a won river has its time bonus');
  const cases = [
    ['the river won', c, 0, record],
    ['its sky left to the river', { ...c, sky: undefined }, 0, record],
    ['cut short', { ...c, log: c.log.slice(0, 5), last: c.log[4][0] + 1 }, 1, null],
    ['a level beside the river', { ...c, level: 0 }, 3, 'verify: level: not with river'],
    ['a damaged code', { ...c, river: code.slice(0, 8) + (code[8] === 'A' ? 'B' : 'A') + code.slice(9) }, 3, 'verify: river: a damaged river code'],
    ['a foreign code', { ...c, river: 'hello' }, 3, 'verify: river: not a river code'],
  ];
  const results = await Promise.all(cases.map((k) => verify(JSON.stringify(k[1]))));
  for (const [k, [what, , status, want]] of cases.entries()) {
    const r = results[k];
    assert.equal(r.status, status, `${what}: ${r.err}`);
    if (status === 3) assert.equal(r.err, want, what);
    else if (want) assert.deepEqual(JSON.parse(r.out), want, what);
  }
});

test('any fault exits 3 (malformed input) or 4 (the verifier failed) with one line and no stack trace', async () => {
  const blank = SV.riverCode({ ...SV.blankRiver(), name: '' });
  const text = json({});
  const within = (inner) => `${text.slice(0, -1)},"x":${inner}}`;
  const deep = (n) => '['.repeat(n) + ']'.repeat(n);
  const cases = [
    ...BAD_NAMES.map(([what, bytes]) => [`a river code with ${what} in its name`,
      JSON.stringify({ river: withNameBytes(blank, bytes), seed: 1, log: [], last: 10 }), 3, 'verify: river: a damaged river code']),
    ['a river that is no text', JSON.stringify({ river: { code: blank }, seed: 1, log: [], last: 10 }), 3, 'verify: river: not a river code'],
    ['unknown fields nested 65 deep', within(deep(64)), 3, 'verify: input: nested deeper than 64'],
    ['32 MiB of opening brackets', '['.repeat(32 << 20), 3, 'verify: input: nested deeper than 64'],
    ['one byte over 32 MiB', within(`"${'x'.repeat((32 << 20) - text.length - 5)}"`), 3, `verify: input: longer than ${32 << 20} bytes`],
    ['a byte-order mark first', `\ufeff${text}`, 3, 'verify: input: not JSON'],
    ['a trailing comma', `${text.slice(0, -1)},}`, 3, 'verify: input: not JSON'],
    ['a second value after the claim', `${text} {}`, 3, 'verify: input: not JSON'],
    ['a raw line break in an unknown text', within('"a\nb"'), 3, 'verify: input: not JSON'],
    ['a bad escape in an unknown text', within('"\\x"'), 3, 'verify: input: not JSON'],
    ['a short unicode escape', within('"\\u12"'), 3, 'verify: input: not JSON'],
    ...['01', '1.', '.5', '+1', '-', '1e', 'tru', 'nul', 'NaN', 'Infinity', "'a'"].map((v) => [`an unknown ${v}`, within(v), 3, 'verify: input: not JSON']),
    ['an unclosed unknown list', `${text.slice(0, -1)},"x":[1,2}`, 3, 'verify: input: not JSON'],
  ];
  const results = await Promise.all(cases.map((c) => verify(c[1])));
  for (const [k, [what, , status, want]] of cases.entries()) {
    const r = results[k];
    assert.equal(r.status, status, `${what}: ${r.err}`);
    assert.equal(r.err, want, what);
    assert.equal(r.out, '', what);
  }
});

test('the verifier reads the claim alone out of any JSON text, however much else it holds, as JSON.parse would', async () => {
  const text = json({});
  const within = (inner) => `${text.slice(0, -1)},"x":${inner}}`;
  const record = JSON.stringify({ ...SV.resultOf(won.game), total: SV.claimTotal(JSON.parse(text), SV.resultOf(won.game)) });
  const bytes = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p) : Buffer.from(p))));
  const cases = [
    ['unknown fields of every kind', within('[1, -0.5e+3, "a\\u00e9\\"", true, false, null, {}, [], {"level": 9}]')],
    ['unknown fields nested 64 deep, the claim itself counted', within('['.repeat(63) + ']'.repeat(63))],
    ['a number too large for a double', within('1e400')],
    ['lone surrogates escaped', within('"\\ud800 \\udc00"')],
    ['bytes that are no UTF-8 in an unknown text', bytes(`${text.slice(0, -1)},"x":"`, [0xF4, 0x90, 0x80, 0x80, 0xC0, 0xFF], '"}')],
    ['every kind of white space', ` \t\r\n${text.replace(/,/g, ' \t,\r\n')} \n`],
    ['field names written with escapes', text.replace('"level"', '"\\u006cevel"').replace('"log"', '"l\\u006fg"')],
    ['a field given twice, the last one taken', `{"level":39,${text.slice(1)}`],
    ['a prototype key', within('0').replace('"x"', '"__proto__"')],
  ];
  const results = await Promise.all(cases.map((c) => verify(c[1])));
  for (const [k, [what, input]] of cases.entries()) {
    const r = results[k];
    JSON.parse(Buffer.from(input).toString('utf8'));
    assert.equal(r.status, 0, `${what}: ${r.err}`);
    assert.equal(r.out, record, what);
  }
});

test('a replay or a load of the rules that fails exits 4 with one line, never 0 or 1', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'sv-verify-'));
  // A copy of the verifier over rules broken in a known way: claim.js's text edited.
  const copy = (name, edit) => {
    const at = path.join(dir, name);
    mkdirSync(path.join(at, 'tools/lib'), { recursive: true });
    copyFileSync(VERIFY, path.join(at, 'tools/verify'));
    for (const f of ['claim-text.mjs', 'rules.mjs']) copyFileSync(path.join(ROOT, 'tools/lib', f), path.join(at, 'tools/lib', f));
    cpSync(path.join(ROOT, 'game/js/rules'), path.join(at, 'game/js/rules'), { recursive: true });
    const claim = path.join(at, 'game/js/rules/claim.js');
    writeFileSync(claim, edit(readFileSync(claim, 'utf8')));
    return path.join(at, 'tools/verify');
  };
  // The module's member `name` replaced by `body`.
  const instead = (name, body) => (text) => text.replace(`export { ${name} };`, `export { broken as ${name} };\nfunction broken() { ${body} }`);
  try {
    const cases = [
      ['a replay that throws', instead('replayClaim', "throw new RangeError('boom');"), 'verify: replay failed: boom'],
      ['a replay with no result record', instead('replayClaim', 'return { diem: 1 };'), 'verify: replay failed: no result record'],
      ['a check that throws', instead('checkClaim', "throw new TypeError('odd');"), 'verify: the check failed: odd'],
      ['rules that do not load', (text) => `${text}\nthrow new SyntaxError('cut');\n`, 'verify: loading the rules failed: cut'],
    ];
    const results = await Promise.all(cases.map(([what, broken], k) => verify(json({}), [], copy(String(k), broken))));
    for (const [k, [what, , want]] of cases.entries()) {
      assert.equal(results[k].status, 4, `${what}: ${results[k].err}`);
      assert.equal(results[k].err, want, what);
      assert.equal(results[k].out, '', what);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
