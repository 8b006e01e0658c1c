// The page's stores (game/js/stores/stores.js) without a page: the table, built from the rows a
// launcher hands over or else the page's own; each store's text read from its shell's global or
// local storage; a write to the shell's message handler or local storage, refused past the
// store's limit; every answer routed to its store's listeners alone; and one window writing at
// a time, over a real broadcast channel between two loads of the script standing for two windows.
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
  };
  // As they are: a getter stays a getter.
  Object.defineProperties(sandbox, Object.getOwnPropertyDescriptors(win));
  vm.runInNewContext(CODE, sandbox, { filename: 'stores.js' });
  return sandbox;
};
const refusing = (name) => ({ setItem: () => { const e = new Error('refused'); e.name = name; throw e; } });
const handler = (post) => ({ webkit: { messageHandlers: { solvane: { postMessage: post } } } });
// Local storage in a Map.
const storage = (items = {}) => {
  const map = new Map(Object.entries(items));
  return { map, getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)) };
};
const settle = () => new Promise((r) => setTimeout(r, 50));
// Objects made in another context compare by their JSON.
const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
const stored = (w, detail) => w.dispatchEvent(Object.assign(new Event('solvane:stored'), { detail }));
// Every answer of every store of window `w`, as [store, ok, cause].
const answers = (w) => {
  const got = [];
  for (const r of w.SV.stores.TABLE) w.SV.stores.hear(w, r.name, (d) => got.push([d.store, d.ok, d.cause]));
  return got;
};

test('the table is the launcher\'s rows where it handed them, and the page\'s own rows on plain hosting', () => {
  const own = plain(open().SV.stores.DEFAULTS);
  assert.deepEqual(plain(open().SV.stores.TABLE), own);
  assert.deepEqual(own.map((r) => r.name), ['save', 'runs', 'rivers', 'world']);
  const handed = own.map((r) => ({ name: r.name, file: `x-${r.file}`, key: `x-${r.key}`, limit: r.limit * 2, global: `X_${r.global}` }));
  const CASES = [
    // [what the launcher handed, the table's rows as [key, limit]]
    ['every row', handed, handed.map((r) => [r.key, r.limit])],
    ['in another order', handed.slice().reverse(), handed.map((r) => [r.key, r.limit])],
    ['a row with no limit, one of no store', [{ ...handed[0], limit: 0 }, { ...handed[1], name: 'else' }, handed[2]],
      [own[0], own[1], handed[2], own[3]].map((r) => [r.key, r.limit])],
    ['no table', 'save', own.map((r) => [r.key, r.limit])],
  ];
  for (const [what, rows, want] of CASES) {
    const w = open({ SOLVANE_STORES: rows });
    assert.deepEqual(plain(w.SV.stores.TABLE.map((r) => [r.key, r.limit])), want, what);
    assert.deepEqual(plain(w.SV.stores.TABLE.map((r) => r.title)), own.map((r) => r.title), `${what}: the page's titles stay`);
  }
  assert.throws(() => open().SV.stores.row('else'), /no store named else/);
});

test('a store is read from its shell\'s global, else with a shell as none, else from local storage, a damaged text kept aside', () => {
  const CASES = [
    // [what, window, store, text read, local storage's keys afterwards]
    ['the global', { SOLVANE_RUNS: '{"a":1}', localStorage: storage({ 'solvane-runs': '{"b":2}' }) }, 'runs', '{"a":1}'],
    ['a damaged global, kept as it is', { SOLVANE_SAVE: '{"be', localStorage: storage() }, 'save', '{"be', []],
    ['an empty global', { SOLVANE_SAVE: '', localStorage: storage({ solvane: '{"unlocked":9}' }) }, 'save', '{"unlocked":9}'],
    ['a shell that handed nothing', { ...handler(() => {}), localStorage: storage({ 'solvane-rivers': '{"x":1}' }) }, 'rivers', '{}'],
    ['local storage', { localStorage: storage({ 'solvane-world': '{"address":"a"}' }) }, 'world', '{"address":"a"}'],
    ['local storage with none', { localStorage: storage() }, 'world', '{}', []],
    ['local storage that refuses', { get localStorage() { throw new Error('denied'); } }, 'save', '{}'],
    ['a damaged text in local storage', { localStorage: storage({ 'solvane-runs': '{"best":' }) }, 'runs', '{"best":',
      ['solvane-runs', 'solvane-runs-damaged']],
    ['a text that is no object', { localStorage: storage({ solvane: '[1]' }) }, 'save', '[1]', ['solvane', 'solvane-damaged']],
  ];
  for (const [what, win, name, want, keys] of CASES) {
    const w = open(win);
    assert.equal(w.SV.stores.read(w, name), want, what);
    if (keys) assert.deepEqual([...win.localStorage.map.keys()].sort(), keys, what);
  }
  // A damaged text is kept once, and a second one never over the first.
  const local = storage({ solvane: '{"unlocked":7,"be' });
  const w = open({ localStorage: local });
  w.SV.stores.read(w, 'save');
  w.SV.stores.read(w, 'save');
  assert.equal(local.map.size, 2);
  local.map.set('solvane', 'null');
  w.SV.stores.read(w, 'save');
  const second = [...local.map.keys()].filter((k) => /^solvane-damaged-\d+$/.test(k));
  assert.equal(second.length, 1);
  assert.equal(local.map.get(second[0]), 'null');
  assert.equal(local.map.get('solvane-damaged'), '{"unlocked":7,"be');
  // Storage that refuses to keep it does not stop the read.
  const full = { ...storage({ solvane: '{' }), setItem: refusing('QuotaExceededError').setItem };
  assert.equal(open({ localStorage: full }).SV.stores.read({ localStorage: full }, 'save'), '{');
});

test('a write goes to the shell when there is one, else to local storage, and its answer names why it failed', () => {
  const sent = [], kept = new Map();
  const CASES = [
    ['shell', handler((m) => sent.push(m)), []],
    ['shell that throws', handler(() => { throw new Error('gone'); }), [['runs', false, 'other']]],
    ['a handler that is no function', { ...handler(1), localStorage: { setItem: (k, v) => kept.set(k, v) } }, [['runs', true, null]]],
    ['local storage', { localStorage: { setItem: (k, v) => kept.set(k, v) } }, [['runs', true, null]]],
    ['full local storage', { localStorage: refusing('QuotaExceededError') }, [['runs', false, 'full']]],
    ['refusing local storage', { localStorage: refusing('SecurityError') }, [['runs', false, 'other']]],
  ];
  for (const [what, win, want] of CASES) {
    const w = open(win);
    const got = answers(w);
    w.SV.stores.write(w, 'runs', '{"a":1}');
    assert.deepEqual(got, want, what);
  }
  assert.deepEqual(plain(sent), [{ runs: '{"a":1}' }]);
  assert.equal(kept.get('solvane-runs'), '{"a":1}');
});

test('a text past its store\'s limit in UTF-8 bytes is refused whole, wherever it would go, and one at the limit is written', () => {
  const sent = [];
  for (const [what, win] of [['shell', handler((m) => sent.push(m))], ['local storage', { localStorage: storage() }]]) {
    // Each row's limit, whichever the launcher handed: here half the page's own.
    const rows = open().SV.stores.DEFAULTS.map((r) => ({ ...r, limit: r.limit / 2 }));
    const w = open({ ...win, SOLVANE_STORES: rows });
    const got = answers(w), ats = [];
    for (const r of rows) {
      // A lantern is four bytes in UTF-8 (two UTF-16 units), "ệ" three: the text's length alone
      // is about a third of its size.
      const k = Math.floor((r.limit - 402) / 3), fill = '🏮'.repeat(100) + 'ệ'.repeat(k) + 'a'.repeat(r.limit - 402 - 3 * k);
      const at = `"${fill}"`, past = `"${fill}a"`;
      assert.equal(Buffer.byteLength(at), r.limit);
      w.SV.stores.write(w, r.name, past);
      w.SV.stores.write(w, r.name, at);
      ats.push(at);
    }
    const written = what === 'shell' ? plain(sent).map((m) => Object.values(m)[0]) : [...win.localStorage.map.values()];
    assert.ok(written.length === ats.length && written.every((t, i) => t === ats[i]), `${what}: only the texts at their limit are written, whole`);
    assert.deepEqual(plain(got.filter((a) => a[2] === 'large').map((a) => a[0])), plain(rows.map((r) => r.name)), what);
  }
});

test('a shell\'s answer reaches the listeners of its own store alone, and none hear an answer that is none', () => {
  const w = open(handler(() => {}));
  const got = answers(w);
  const stop = w.SV.stores.hear(w, 'rivers', (d) => got.push(['rivers again', d.ok, d.revision]));
  const CASES = [
    // [detail, answers heard]
    [{ store: 'rivers', ok: true, cause: null, revision: '0123456789abcdef' }, [['rivers', true, null], ['rivers again', true, '0123456789abcdef']]],
    [{ store: 'save', ok: false, cause: 'full' }, [['save', false, 'full']]],
    [{ store: 'world', ok: false }, [['world', false, 'other']]],
    [{ store: 'runs', ok: 'yes' }, []],
    [{ store: 'toString', ok: true }, []],
    [{ ok: true }, []],
    [null, []],
  ];
  for (const [detail, want] of CASES) {
    stored(w, detail);
    assert.deepEqual(got.splice(0), want, JSON.stringify(detail));
  }
  stop();
  stored(w, { store: 'rivers', ok: true });
  assert.deepEqual(got, [['rivers', true, null]], 'a listener that stopped hears no more');
});

test('the launcher\'s healing notes are told by store, in the table\'s order, and nothing else', () => {
  const w = open({ SOLVANE_HEALED: { world: 'afresh', save: 'restored', runs: 'lost', else: 'afresh' } });
  assert.deepEqual(plain(w.SV.stores.healed(w).map((h) => [h.store.name, h.how, h.store.title])),
    [['save', 'restored', 'Tiến độ'], ['world', 'afresh', 'Bảng thế giới']]);
  assert.deepEqual(plain(open().SV.stores.healed({})), []);
});

test('a window that hears a newer one open holds every write, once told; the newer one writes on', async () => {
  const sent = [], held = [];
  const older = open(handler((m) => sent.push(['older', m])));
  const olderSaid = answers(older);
  older.SV.stores.solo(older, (why) => held.push('older ' + why));
  await settle();
  assert.deepEqual(held, [], 'alone, nothing is held');
  const newer = open(handler((m) => sent.push(['newer', m])));
  newer.SV.stores.solo(newer, (why) => held.push('newer ' + why));
  await settle();
  assert.deepEqual(held, ['older newer']);
  assert.equal(older.SV.stores.held, true);
  older.SV.stores.write(older, 'save', '{}');
  assert.deepEqual(olderSaid, [['save', false, 'elsewhere']]);
  newer.SV.stores.write(newer, 'save', '{}');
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
    [{ store: 'else', ok: false, cause: 'stale' }, false],
  ];
  for (const [detail, holds] of CASES) {
    const held = [];
    // No broadcast channel: a window of another browser profile hears none either.
    const w = open({ ...handler(() => {}), BroadcastChannel: undefined });
    const said = answers(w);
    w.SV.stores.solo(w, (why) => held.push(why));
    stored(w, detail);
    stored(w, detail);
    assert.deepEqual(held, holds ? ['stale'] : [], detail.cause);
    assert.equal(w.SV.stores.held, holds, detail.cause);
    if (holds) {
      said.length = 0;
      w.SV.stores.write(w, 'save', '{}');
      assert.deepEqual(said, [['save', false, 'elsewhere']]);
    }
  }
  // Refused before the shell's screen listened, the window is held as soon as it does.
  const w = open({ ...handler(() => {}), BroadcastChannel: undefined });
  w.SV.stores.write(w, 'world', '{}');
  stored(w, { store: 'world', ok: false, cause: 'stale' });
  const held = [];
  w.SV.stores.solo(w, (why) => held.push(why));
  assert.deepEqual(held, ['stale']);
});
