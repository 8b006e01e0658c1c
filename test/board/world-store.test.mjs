// The game's world store (game/js/stores/world.js) against a real board: a player set aside, by
// turning boards off or by choosing another player, keeps its secret, and "Forget me" removes
// every player of that board the store knows. The page's window is stood in for by node's own
// fetch and timers and a local storage of one map.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { startBoard } from './lib.mjs';
import { classicScript } from '../../tools/lib/bundle.mjs';

// The store's modules as one script, so that each page below is a global object of its own.
const SCRIPT = classicScript(['game/js/stores/world.js']);

function page() {
  const items = new Map();
  const win = {
    fetch, setTimeout, clearTimeout, AbortController, URL,
    localStorage: { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, String(v)) },
  };
  const sandbox = { ...win, window: win };
  vm.runInNewContext(SCRIPT, sandbox, { filename: 'world.js' });
  const world = new sandbox.SV.World(win);
  return { world, stored: () => JSON.parse(items.get('solvane-world') || '{}') };
}

const me = (board, secret) => fetch(`${board.url}/v1/players/me`, { headers: { Authorization: `Bearer ${secret}` } });

test('a player set aside keeps its secret, and forgetting removes every player of that board', async () => {
  const board = await startBoard();
  try {
    const { world, stored } = page();
    assert.deepEqual({ ...(await world.join('Sông Hồng', board.url)) }, { ok: true });
    const first = { ...world.player };
    world.off();
    assert.equal(world.on, false);
    assert.deepEqual(stored().kept.map((k) => k.secret), [first.secret], 'turned off, the secret is still kept');
    assert.equal((await me(board, first.secret)).status, 200, 'and the player is still on the board');

    assert.deepEqual({ ...(await world.join('Sông Đà', board.url)) }, { ok: true });
    const second = { ...world.player };
    assert.notEqual(second.id, first.id);
    assert.equal(await world.forget(), true);
    assert.equal((await me(board, second.secret)).status, 401);
    assert.equal((await me(board, first.secret)).status, 401, 'the player set aside is gone from the board too');
    assert.equal(stored().kept, undefined);
    assert.equal(stored().player, undefined);
  } finally {
    await board.stop();
  }
});
