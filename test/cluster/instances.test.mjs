// Two instances of the real board on one real PostgreSQL, each in a network namespace of its
// own on a bridge with the database's, claims in flight on both, and one instance's link cut
// with nftables while it replays: nothing acknowledged is lost, and the other instance finishes
// the cut one's pending claims, those it held once their lease has run out. Root only; builds
// and removes its own network (test/lib/netns.mjs) and server (test/lib/postgres.mjs), and
// never reaches an address it did not make.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import path from 'node:path';
import { BOARD } from '../board/lib.mjs';
import { SV, DT } from '../rules/fixtures/sim-fixture.mjs';
import { startPostgres, PG_BIN } from '../lib/postgres.mjs';
import { makeNetwork, networkUnavailable } from '../lib/netns.mjs';

const PORT = 8640;
const LEASE_MS = 30000;      // the board's lease on a claim it replays
const PLAYERS = 4;           // per instance; each sends far fewer than its 60 claims a minute
const LONG_CLAIMS = 40;      // for the instance that is cut, all sent at once: each ~0.1 s of replay
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Deadline-bounded wait for `check` to give a truthy value.
async function until(what, ms, check, every = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what} after ${ms} ms`);
    await sleep(every);
  }
}

// One endless game the automatic player plays until it is lost (about half an hour of play),
// and claims of it stopped at different shots: each a different game (a different log) that
// replays long, so that claims queue for the cut instance's one worker past the time a POST
// waits for its verdict, and are acknowledged while still pending.
function longClaims(n) {
  const g = new SV.Game(SV.endlessLevel(0), { seed: 5, sky: SV.skyOf(0, 5) });
  const bot = new SV.Bot(g, 1, 7);
  while (g.state !== 'won' && g.state !== 'lost' && g.nhip < 120 * 7200) { bot.update(DT); g.update(DT); }
  const full = SV.claimOf(g);
  return Array.from({ length: n }, (_, i) => {
    const log = full.log.slice(0, full.log.length - 1 - 8 * i);
    return { ...full, log, last: log[log.length - 1][0] + 1 };
  });
}

// A lost game of a level that is never shot at: short to replay.
const shortClaim = (i) => ({ level: i % 40, seed: 1000 + i, log: [], last: 120 * 300 });

const unavailable = networkUnavailable();
let net, pg;
const boards = [];
// Also on exit, interrupted or not (the network's and the server's own guards end the process).
function removeAll() {
  for (const b of boards) if (b.child.exitCode === null && b.child.signalCode === null) b.child.kill('SIGKILL');
  pg?.stop();
  net?.remove();
}
after(removeAll);
process.on('exit', removeAll);

test('an instance cut off mid-replay loses nothing acknowledged and the other finishes its claims', { skip: unavailable || false, timeout: 180000 }, async () => {
  net = makeNetwork(['db', 'a', 'b']);
  pg = await startPostgres({ host: net.address('db'), port: 5432, netns: net.ns('db') });
  const dbUrl = pg.createDatabase('board');
  const query = (sql) => execFileSync(path.join(PG_BIN, 'psql'), [dbUrl, '-qAt', '-F', '\t', '-c', sql], { encoding: 'utf8' })
    .split('\n').filter(Boolean).map((line) => line.split('\t'));

  async function start(host) {
    const child = spawn('ip', ['netns', 'exec', net.ns(host), BOARD, '--listen', `${net.address(host)}:${PORT}`,
      '--db', dbUrl, '--workers', '1'], { stdio: ['ignore', 'ignore', 'pipe'] });
    const b = { host, child, log: '', url: `http://${net.address(host)}:${PORT}` };
    child.stderr.on('data', (d) => { b.log = (b.log + d).slice(-20000); });
    boards.push(b);
    b.call = async (method, route, { body, secret } = {}) => {
      const headers = { 'content-type': 'application/json' };
      if (secret) headers.authorization = `Bearer ${secret}`;
      // Long enough for a claim to wait its turn among a queue of long replays.
      const r = await fetch(`${b.url}${route}`, { method, headers, body: body && JSON.stringify(body), signal: AbortSignal.timeout(15000) });
      return { status: r.status, body: await r.json().catch(() => null) };
    };
    await until(`instance ${host} to answer`, 15000, async () => {
      if (child.exitCode !== null) throw new Error(`instance ${host} exited:\n${b.log}`);
      try { return (await b.call('GET', '/v1/health')).status === 200; } catch { return false; }
    });
    return b;
  }
  async function players(b, prefix) {
    const list = [];
    for (let i = 0; i < PLAYERS; i++) {
      const r = await b.call('POST', '/v1/players', { body: { name: `${prefix} ${i}` } });
      assert.equal(r.status, 201, JSON.stringify(r.body));
      list.push(r.body);
    }
    return list;
  }
  // Sends claims with a few at a time in flight; keeps what each answer acknowledged.
  const acked = new Map();  // claim id → the instance that acknowledged it
  async function send(b, secrets, claims, { concurrency = 4, pause = 0, stop = () => false } = {}) {
    let next = 0;
    const failures = [];
    await Promise.all(Array.from({ length: concurrency }, async () => {
      while (next < claims.length && !stop()) {
        const i = next++;
        try {
          const r = await b.call('POST', '/v1/claims', { body: claims[i], secret: secrets[i % secrets.length] });
          if (r.status === 200 || r.status === 202) acked.set(r.body.id, b.host);
          else failures.push(`${r.status} ${JSON.stringify(r.body)}`);
        } catch (e) {
          failures.push(e.name);  // no answer: nothing was acknowledged
        }
        if (pause) await sleep(pause);
      }
    }));
    return failures;
  }

  const long = longClaims(LONG_CLAIMS);
  const a = await start('a');
  const aPlayers = await players(a, 'Cut');
  // A alone holds a lease at first: that names its worker in the claims' table.
  const aSending = send(a, aPlayers.map((p) => p.secret), long, { concurrency: LONG_CLAIMS });
  const [[aOwner]] = await until('the first instance to take a claim', 10000,
    () => { const r = query("SELECT DISTINCT lease_owner FROM claims WHERE lease_owner IS NOT NULL"); return r.length ? r : null; }, 20);

  const b = await start('b');
  const bPlayers = await players(b, 'Whole');
  let stopB = false;
  const bSending = send(b, bPlayers.map((p) => p.secret), Array.from({ length: 200 }, (_, i) => shortClaim(i)),
    { concurrency: 1, pause: 50, stop: () => stopB });

  // Cut A once it has answered claims, others sent through it wait in its queue, and it is
  // replaying one.
  const aIds = aPlayers.map((p) => `'${p.id}'`).join(',');
  const pendingOfA = () => query(`SELECT id FROM claims WHERE status = 'pending' AND player IN (${aIds})`).map(([id]) => id);
  // Every player of A has a claim stored, so each has a row to show at the end, however the
  // claims happened to reach A's threads before the cut.
  const storedPlayersOfA = () => Number(query(`SELECT COUNT(DISTINCT player) FROM claims WHERE player IN (${aIds})`)[0][0]);
  const ackedBy = (host) => [...acked.values()].filter((h) => h === host).length;
  await until('claims answered and waiting in the first instance', 20000,
    () => ackedBy('a') >= 4 && pendingOfA().length >= 8 && storedPlayersOfA() === PLAYERS, 50);
  let stranded = [];
  for (let attempt = 0; attempt < 3 && stranded.length === 0; attempt++) {
    if (attempt > 0) { net.heal('a'); await sleep(500); }
    net.cut('a');
    await sleep(1000);  // whatever A was writing at the cut is now cut off too
    stranded = query(`SELECT id, lease_until FROM claims WHERE status = 'pending' AND lease_owner = '${aOwner}' AND lease_until > ${Date.now()}`);
  }
  assert.ok(stranded.length > 0, 'the cut left a claim A was replaying');
  const pendingAtCut = pendingOfA();

  // B keeps taking claims while A is gone.
  const ackedBeforeCut = ackedBy('b');
  await sleep(1500);
  stopB = true;
  const bFailures = await bSending;
  const aFailures = await aSending;
  assert.deepEqual(bFailures, [], 'the instance left whole answered every claim');
  assert.ok(ackedBy('b') > ackedBeforeCut, 'claims reached B during the cut');

  // Every claim stored, acknowledged or not, is judged, A's leased ones after their lease ran out.
  await until('every claim to be judged', LEASE_MS + 45000,
    () => Number(query(`SELECT COUNT(*) FROM claims WHERE status = 'pending'`)[0][0]) === 0, 500);

  const judged = new Map(query('SELECT id, status, done FROM claims').map(([id, status, done]) => [id, { status, done: Number(done) }]));
  for (const [id, host] of acked) {
    assert.ok(judged.has(id), `claim ${id} acknowledged by ${host} is stored`);
    assert.equal(judged.get(id).status, 'accepted', `claim ${id} acknowledged by ${host}`);
  }
  for (const [id, leaseUntil] of stranded) {
    assert.ok(judged.get(id).done >= Number(leaseUntil), `claim ${id} was finished once A's lease on it had run out`);
  }
  // A's claims waiting at the cut, whether their answer reached the player or not, are judged.
  assert.ok(pendingAtCut.length > stranded.length);
  for (const id of pendingAtCut) assert.equal(judged.get(id).status, 'accepted', `claim ${id} waiting on A at the cut`);
  // Those A did not answer were cut off in flight, not refused.
  assert.ok(aFailures.every((f) => f === 'TimeoutError'), JSON.stringify(aFailures));

  // What B serves is the database's: every player's best on its board, whoever judged it.
  const endless = await b.call('GET', '/v1/boards/endless');
  assert.equal(endless.status, 200);
  assert.deepEqual(endless.body.rows.map((r) => r.name).sort(), aPlayers.map((p) => p.name).sort());
});
