// Where the stores are written (game/js/stores/stores.js) without a page: the shell's message handler,
// else local storage, and how a failure is named; and one window writing at a time, over a
// real broadcast channel between two loads of the script standing for two windows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { classicScript } from '../../tools/lib/bundle.mjs';

const CODE = classicScript(['game/js/stores/stores.js']);
// A window of its own: the script's state starts afresh in each. Its channels let the test end.
class Channel extends BroadcastChannel { constructor(name) { super(name); this.unref(); } }
const open = (win = {}) => {
  const events = new EventTarget();
  const sandbox = {
    BroadcastChannel: Channel,
    addEventListener: events.addEventListener.bind(events),
    dispatchEvent: events.dispatchEvent.bind(events),
    ...win,
  };
  vm.runInNewContext(CODE, sandbox, { filename: 'stores.js' });
  return sandbox;
};
const refusing = (name) => ({ setItem: () => { const e = new Error('refused'); e.name = name; throw e; } });
const handler = (post) => ({ webkit: { messageHandlers: { solvane: { postMessage: post } } } });
const settle = () => new Promise((r) => setTimeout(r, 50));
// Objects made in another context compare by their JSON.
const plain = (v) => (v === null ? null : JSON.parse(JSON.stringify(v)));

test('a write goes to the shell when there is one, else to local storage, naming why it failed', () => {
  const sent = [], kept = new Map();
  const CASES = [
    ['shell', handler((m) => sent.push(m)), null],
    ['shell that throws', handler(() => { throw new Error('gone'); }), { ok: false, cause: 'other' }],
    ['a handler that is no function', { ...handler(1), localStorage: { setItem: (k, v) => kept.set(k, v) } }, { ok: true }],
    ['local storage', { localStorage: { setItem: (k, v) => kept.set(k, v) } }, { ok: true }],
    ['full local storage', { localStorage: refusing('QuotaExceededError') }, { ok: false, cause: 'full' }],
    ['refusing local storage', { localStorage: refusing('SecurityError') }, { ok: false, cause: 'other' }],
  ];
  for (const [what, win, want] of CASES) {
    const w = open(win);
    assert.deepEqual(plain(w.SV.stores.put(w, 'runs', 'solvane-runs', '{"a":1}')), want, what);
  }
  assert.deepEqual(plain(sent), [{ runs: '{"a":1}' }]);
  assert.equal(kept.get('solvane-runs'), '{"a":1}');
});

test('a window that hears a newer one open holds every write, once told; the newer one writes on', async () => {
  const sent = [], held = [];
  const older = open(handler((m) => sent.push(['older', m])));
  older.SV.stores.solo(older, (why) => held.push('older ' + why));
  await settle();
  assert.deepEqual(held, [], 'alone, nothing is held');
  const newer = open(handler((m) => sent.push(['newer', m])));
  newer.SV.stores.solo(newer, (why) => held.push('newer ' + why));
  await settle();
  assert.deepEqual(held, ['older newer']);
  assert.equal(older.SV.stores.held, true);
  assert.deepEqual(plain(older.SV.stores.put(older, 'save', 'solvane', '{}')), { ok: false, cause: 'elsewhere' });
  assert.equal(newer.SV.stores.put(newer, 'save', 'solvane', '{}'), null);
  assert.deepEqual(plain(sent), [['newer', { save: '{}' }]]);
  // The older window loaded again takes the play back, and is told no second time later.
  const again = open(handler(() => {}));
  again.SV.stores.solo(again, (why) => held.push('again ' + why));
  await settle();
  assert.deepEqual(held, ['older newer', 'newer newer']);
});

test('a write the launcher refused as based on an older record holds the window as a newer window does', () => {
  const CASES = [
    // [the answer of a write, held after it]
    [{ store: 'save', ok: true, cause: null }, false],
    [{ store: 'runs', ok: false, cause: 'full' }, false],
    [{ store: 'rivers', ok: false, cause: 'stale' }, true],
  ];
  for (const [detail, holds] of CASES) {
    const held = [];
    // No broadcast channel: a window of another browser profile hears none either.
    const w = open({ ...handler(() => {}), BroadcastChannel: undefined });
    w.SV.stores.solo(w, (why) => held.push(why));
    w.dispatchEvent(Object.assign(new Event('solvane:stored'), { detail }));
    w.dispatchEvent(Object.assign(new Event('solvane:stored'), { detail }));
    assert.deepEqual(held, holds ? ['stale'] : [], detail.cause);
    assert.equal(w.SV.stores.held, holds, detail.cause);
    if (holds) assert.deepEqual(plain(w.SV.stores.put(w, 'save', 'solvane', '{}')), { ok: false, cause: 'elsewhere' });
  }
});
