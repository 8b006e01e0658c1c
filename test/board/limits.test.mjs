// The board's limits and its durability through the real binary: claims per player per minute
// and new players per address per hour, counted from the database so that two instances on
// one database share them; and acknowledged claims surviving kill -9, finished after restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startBoard, levelClaim } from './lib.mjs';

test('the 61st claim in a minute and the 31st new player in an hour from one address get 429 with Retry-After, on any instance', async () => {
  const one = await startBoard({ workers: 1 });
  const two = await startBoard({ workers: 1, db: one.db });
  try {
    // Behind the reverse proxy the address is the one it names.
    const from = (address) => ({ 'x-real-ip': address });
    for (let i = 0; i < 30; i++) {
      const r = await (i % 2 ? two : one).call('POST', '/v1/players', { body: { name: `Many ${i}` }, headers: from('203.0.113.9') });
      assert.equal(r.status, 201, JSON.stringify(r.body));
    }
    for (const b of [one, two]) {
      const r = await b.call('POST', '/v1/players', { body: { name: 'One too many' }, headers: from('203.0.113.9') });
      assert.equal(r.status, 429);
      assert.match(r.body.error, /too many new players/);
      const wait = Number(r.headers.get('retry-after'));
      assert.ok(wait > 3500 && wait <= 3600, String(wait));
    }
    const p = await one.player('Claims often');
    // Text that is no claim counts too: it cost a worker's look.
    for (let i = 0; i < 60; i++) {
      const r = await (i % 2 ? two : one).call('POST', '/v1/claims', { body: { level: 0, seed: i, log: [] }, secret: p.secret });
      assert.deepEqual([r.status, r.body], [400, { error: 'last: missing' }]);
    }
    for (const b of [one, two]) {
      const r = await b.call('POST', '/v1/claims', { body: levelClaim(0, 4242), secret: p.secret });
      assert.equal(r.status, 429);
      const wait = Number(r.headers.get('retry-after'));
      assert.ok(wait >= 1 && wait <= 60, String(wait));
    }
    // Another player is not held back.
    const other = await two.player('Claims once');
    assert.equal((await two.claim(other.secret, levelClaim(0, 4242))).body.status, 'accepted');
  } finally {
    await two.stop();
    await one.stop();
  }
});

test('every claim acknowledged before kill -9 is there after the restart, and the pending ones are finished', async () => {
  const board = await startBoard({ workers: 1 });
  try {
    const players = [await board.player('Durable A'), await board.player('Durable B')];
    const claims = [];
    for (let i = 0; i < 40; i++) claims.push([players[i % 2], levelClaim(3 + (i % 20), 100 + i)]);
    const acked = [];
    await Promise.all(claims.map(async ([p, claim]) => {
      const r = await board.call('POST', '/v1/claims', { body: claim, secret: p.secret });
      if (r.status === 200 || r.status === 202) acked.push(r.body);
      if (acked.length === claims.length - 10) board.child.kill('SIGKILL');
    }).map((p) => p.catch(() => { /* cut off by the kill */ })));
    await board.exited;
    assert.ok(acked.length >= 30, `${acked.length} acknowledged`);
    await board.start();
    // A claim in the middle of its replay at the kill waits for its lease to run out.
    const end = Date.now() + 45000;
    for (const a of acked) {
      let got;
      do {
        got = await board.call('GET', `/v1/claims/${a.id}`);
        assert.equal(got.status, 200, `claim ${a.id} (${a.status}) is gone`);
        if (got.body.status === 'pending') await new Promise((r) => setTimeout(r, 100));
      } while (got.body.status === 'pending' && Date.now() < end);
      assert.equal(got.body.status, 'accepted', JSON.stringify(got.body));
      if (a.status === 'accepted') assert.equal(got.body.score, a.score);
    }
  } finally {
    await board.stop();
  }
});
