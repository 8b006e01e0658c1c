// tools/fingerprint on its replay half (the rules under node, gjs and jsc, no browser): what it
// prints, what --compare says of a changed, a missing and an extra hash, and its usage errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';

const TOOL = path.join(ROOT, 'tools/fingerprint');

function run(args) {
  return new Promise((resolve) => {
    execFile(TOOL, args, { encoding: 'utf8', timeout: 300000, maxBuffer: 16 << 20 }, (e, out, err) => {
      resolve({ status: e ? e.code : 0, out, err: err.trim() });
    });
  });
}

test('the replay fingerprints agree on three engines, come out the same twice, and --compare names every hash changed, missing or extra', { timeout: 600000 }, async () => {
  const first = await run(['--only', 'replays']);
  assert.equal(first.status, 0, first.err);
  const hashes = JSON.parse(first.out), names = Object.keys(hashes);
  assert.ok(names.every((n) => n.startsWith('replay/') && /^[0-9a-f]{64}$/.test(hashes[n])), 'names and sha256 hex');
  for (const part of ['events', 'state', 'claim', 'score', 'replay-events', 'replay-state']) {
    assert.ok(names.includes(`replay/level-00/seed-1000/${part}`), part);
  }

  const dir = mkdtempSync(path.join(tmpdir(), 'sv-fingerprint-'));
  try {
    const file = (name, obj) => { const f = path.join(dir, name); writeFileSync(f, JSON.stringify(obj)); return f; };
    const [changed, dropped] = [names[3], names[7]];
    // A picture's hash in the file is not compared when only the replays ran.
    const doctored = { ...hashes, [changed]: '0'.repeat(64), 'replay/level-99/seed-1/state': '1'.repeat(64), 'picture/frame/x': 'f'.repeat(64) };
    delete doctored[dropped];
    const [same, diff] = await Promise.all([
      run(['--only', 'replays', '--compare', file('same.json', hashes)]),
      run(['--only', 'replays', '--compare', file('doctored.json', doctored)]),
    ]);
    assert.deepEqual([same.status, same.out, same.err], [0, '', `${names.length} hashes, 0 differ`]);
    assert.equal(diff.status, 1);
    assert.deepEqual(diff.err.split('\n').sort(), [
      `${names.length} hashes, 3 differ`,
      `changed: ${changed}`,
      'gone:    replay/level-99/seed-1/state',
      `new:     ${dropped}`,
    ].sort());

    const usage = [
      [['--only'], /^usage: /],
      [['--only', 'sounds'], /^usage: /],
      [['--compare'], /^usage: /],
      [['--fast'], /^usage: /],
      [['--compare', path.join(dir, 'none.json')], /none\.json: ENOENT/],
      [['--compare', file('list.json', [1, 2])], /list\.json: not a JSON object of hashes/],
    ];
    for (const [args, err] of usage) {
      const r = await run(args);
      assert.equal(r.status, 2, args.join(' '));
      assert.match(r.err, err, args.join(' '));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
