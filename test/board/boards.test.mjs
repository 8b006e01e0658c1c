// A board's answer as several instances on one database give it, each keeping copies of
// the answers it rendered: whatever any instance changes (a new row, a better game, a
// player removed) is on every instance's next read. Through the real binaries; never
// touches the database but through them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBoard, levelClaim } from './lib.mjs';

let one, two;
before(async () => {
  one = await startBoard();
  two = await startBoard({ db: one.db });
});
after(async () => {
  await two.stop();
  await one.stop();
});

// The board as each instance answers it, read twice so that the second read is a kept copy.
async function seen(route) {
  const got = [];
  for (const b of [one, two, one, two]) {
    const r = await b.call('GET', route);
    assert.equal(r.status, 200);
    got.push({ names: r.body.rows.map((x) => [x.name, x.score]), total: r.body.total });
  }
  for (const g of got.slice(1)) assert.deepEqual(g, got[0], 'every instance and every read give the same answer');
  return got[0];
}

test('a change made through one instance is on every instance\'s next read of the board, for each limit', async () => {
  const route = '/v1/boards/level/9';
  assert.deepEqual(await seen(route), { names: [], total: 0 });
  assert.deepEqual(await seen(`${route}?limit=1`), { names: [], total: 0 });

  const a = await one.player('Cached A');
  const first = await one.claim(a.secret, { level: 9, seed: 3, log: [], last: 120 * 20 });
  assert.equal(first.body.status, 'accepted');
  assert.deepEqual(await seen(route), { names: [['Cached A', first.body.score]], total: 1 });

  // A better game of the same player's, through the other instance, replaces the row.
  const better = await two.claim(a.secret, levelClaim(9, 31));
  assert.equal(better.body.status, 'accepted');
  assert.ok(better.body.score > first.body.score);
  assert.deepEqual(await seen(route), { names: [['Cached A', better.body.score]], total: 1 });

  const b = await two.player('Cached B');
  const second = await two.claim(b.secret, levelClaim(9, 32));
  assert.equal(second.body.status, 'accepted');
  const both = [['Cached A', better.body.score], ['Cached B', second.body.score]].sort((x, y) => y[1] - x[1]);
  assert.deepEqual(await seen(route), { names: both, total: 2 });
  assert.deepEqual(await seen(`${route}?limit=1`), { names: both.slice(0, 1), total: 2 });

  // Removed through the first instance: gone from both.
  assert.equal((await one.call('DELETE', '/v1/players/me', { secret: a.secret })).status, 204);
  assert.deepEqual(await seen(route), { names: [['Cached B', second.body.score]], total: 1 });
  assert.deepEqual(await seen(`${route}?limit=1`), { names: [['Cached B', second.body.score]], total: 1 });
});
