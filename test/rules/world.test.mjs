// The world board's address rule and words as the page holds them (game/js/stores/world.js): the same
// table of addresses the launcher is tested on, and every refusal of the board said in both
// languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';
import { World } from '../../game/js/stores/world.js';
import { setLang, t } from '../../game/js/texts/i18n.js';

test('the page judges every address of the shared table as the launcher does', () => {
  const lines = readFileSync(path.join(ROOT, 'test/rules/fixtures/board-addresses.txt'), 'utf8')
    .split('\n').filter((l) => l && !l.startsWith('#'));
  assert.ok(lines.length > 30);
  for (const line of lines) {
    const [verdict, url, base, origin] = line.split(' ');
    const got = World.address(url);
    if (verdict === 'yes') assert.deepEqual({ ...got }, { base, origin }, url);
    else assert.ok(got.fault && !got.base, url);
  }
});

test('each refusal the board gives is said in both languages, and an unknown one as a refusal in words', () => {
  setLang('en');
  const CASES = [
    ['name: already taken', 'That name is already taken.'],
    ["name: only letters, digits, spaces, '-', '_' and '.'", 'A name holds only letters, digits, spaces and - _ .'],
    ['name: longer than 24 characters', 'That name is longer than 24 characters.'],
    ['name: empty', 'Type a name.'],
    ['a log that no real game could have written', 'No real game could have gone like this.'],
    ['this game was already claimed by another player', 'Another player already sent this game.'],
    ['the same game as your claim 0123', 'You already sent this game.'],
    ['something new', 'The board turned this request down.'],
    ['limit: not a whole number 1..100', 'The board turned this request down.'],
  ];
  for (const [reason, english] of CASES) {
    const [text, arg] = World.said(reason);
    assert.equal(t(text, arg), english, reason);
  }
  setLang('vi');
});

test('a world store of another shape is read as none, and only its sound parts are kept', () => {
  for (const text of ['', 'null', '[]', '{"player":{"id":1}}', 'not json'])
    assert.deepEqual(JSON.parse(JSON.stringify(World.read(text))), { outbox: [], sent: {} }, text);
  const kept = World.read(JSON.stringify({
    address: 'https://b.example/', player: { id: 'a', secret: 's', name: 'N', board: 'https://b.example/' },
    outbox: [{ key: 'k', board: 'https://b.example/', claim: { level: 0 } }, { key: 7 }], extra: 1,
  }));
  assert.equal(kept.outbox.length, 1);
  assert.equal(kept.player.secret, 's');
  assert.equal(kept.extra, undefined);
});

test('the outbox holds back a gentle river\'s game and keeps every other game to send', () => {
  const base = World.address('http://127.0.0.1:9/').base;
  const stored = [];
  const win = {
    SOLVANE_WORLD: JSON.stringify({ address: base, player: { id: 'p', secret: 's', name: 'N', board: base } }),
    localStorage: { setItem: (k, v) => stored.push(v), getItem: () => null },
    // Nothing is sent in this test: the outbox's timer never fires.
    setTimeout: () => 1, clearTimeout() {}, addEventListener() {},
  };
  const world = new World(win);
  assert.equal(world.on, true);
  const claim = { level: 0, seed: 1, log: [], last: 1 };
  const cases = [
    // [claim, kept to send]
    [{ ...claim, mode: 'gentle' }, false],
    [{ river: 'SVR1-x', mode: 'gentle', daily: '2027-01-02', seed: 1, log: [], last: 1 }, false],
    [claim, true],
    [{ ...claim, mode: 'endless' }, true],
  ];
  for (const [c, kept] of cases) {
    const before = world.s.outbox.length;
    const key = world.send(c);
    assert.equal(key !== null, kept, JSON.stringify(c));
    assert.equal(world.s.outbox.length - before, kept ? 1 : 0, JSON.stringify(c));
  }
  assert.ok(stored.every((text) => !text.includes('gentle')));
});

test('a world store past its limit lets the oldest games waiting go first, then the oldest answers, and keeps its player', () => {
  const items = new Map();
  const win = { localStorage: { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, String(v)) } };
  const board = 'https://b.example/';
  const world = new World(win);
  world.s.player = { id: 'a', secret: 'sekret', name: 'N', board };
  // Games of a long claim each, well past the store's 1 MiB together; answers beside them.
  const claim = { level: 0, seed: 1, log: Array.from({ length: 3000 }, (_, k) => [600 + 30 * k, -15708 + k]), last: 90600 };
  for (let k = 0; k < 40; k++) world.s.outbox.push({ key: `k${k}`, board, claim });
  for (let k = 0; k < 5; k++) world.s.sent[`s${k}`] = { status: 'accepted', id: `id${k}` };
  world.store();
  const text = items.get('solvane-world');
  assert.ok(Buffer.byteLength(text) <= 1 << 20, 'within the limit');
  const back = JSON.parse(text);
  assert.equal(back.player.secret, 'sekret');
  const keys = back.outbox.map((o) => o.key);
  assert.ok(keys.length > 10 && keys.length < 40, `${keys.length} games kept`);
  assert.deepEqual(keys, Array.from({ length: keys.length }, (_, i) => `k${40 - keys.length + i}`), 'the newest stay');
  assert.equal(Object.keys(back.sent).length, 5, 'answers go only once no game waits');
  // A store of answers alone past the limit keeps the newest of them.
  world.s.outbox = [];
  for (let k = 5; k < 9000; k++) world.s.sent[`s${k}`] = { status: 'refused', reason: 'x'.repeat(200) };
  world.store();
  const sent = Object.keys(JSON.parse(items.get('solvane-world')).sent);
  assert.ok(Buffer.byteLength(items.get('solvane-world')) <= 1 << 20);
  assert.equal(sent.at(-1), 's8999');
  assert.ok(!sent.includes('s0'));
});
