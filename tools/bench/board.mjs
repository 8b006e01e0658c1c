// The board service's figures, printed as one table, never asserted (make bench-board):
//   reads   GET /v1/boards/daily/<date> with 100,000 players on the board, against nginx
//           serving the same answer as a static file, each alone on the same two cores
//           (taskset), loaded by wrk from other cores: requests a second and p99;
//   claims  64 concurrent clients posting real games: p99 time to the acknowledgement, and
//           claims confirmed a second with 1, 2 and 4 instances on one PostgreSQL;
//   memory  resident memory of one instance with 4 warm engines;
//   engine  the engine's own rates, from tools/bench/board-engine.*.
// Everything runs on loopback, in a scratch folder, each phase bounded in time. Reads the
// board's schema only to seed its tables; never changes the board's files. The cores: the
// server under test gets the two idlest at the start (BENCH_SERVER_CPUS to choose them) and
// wrk the next two (BENCH_LOAD_CPUS); the instances of the claims phase are left to the
// scheduler, since on a shared machine a core pinned for one may be busy with another's work.
// BENCH_PHASES runs only the phases it names (reads,memory,claims,engine).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, startPostgres } from '../../test/lib/postgres.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BOARD = path.resolve(ROOT, process.env.BOARD || 'build/board/solvane-board');
// The cores from the idlest, as /proc/stat counts them over half a second.
function idlest() {
  const sample = () => readFileSync('/proc/stat', 'utf8').split('\n').filter((l) => /^cpu\d/.test(l))
    .map((l) => { const f = l.split(/\s+/); return { cpu: f[0].slice(3), idle: Number(f[4]), all: f.slice(1).reduce((a, b) => a + Number(b), 0) }; });
  const a = sample();
  execFileSync('sleep', ['0.5']);
  const b = sample();
  return b.map((x, i) => ({ cpu: x.cpu, busy: 1 - (x.idle - a[i].idle) / Math.max(1, x.all - a[i].all) }))
    .sort((x, y) => x.busy - y.busy).map((x) => x.cpu);
}
const cores = idlest();
const SERVER_CPUS = process.env.BENCH_SERVER_CPUS || cores.slice(0, 2).join(',');
const LOAD_CPUS = process.env.BENCH_LOAD_CPUS || (cores.length >= 4 ? cores.slice(2, 4) : cores).join(',');
const PLAYERS = 100_000;
const CLIENTS = 64;
const CLAIMS = CLIENTS * 24;
const WRK_SECONDS = 8;

const work = mkdtempSync(path.join(tmpdir(), 'solvane-bench-board-'));
const children = new Set();
const rows = [];
let pg = null;  // the claims phase's PostgreSQL while it runs
const row = (what, figure, note = '') => rows.push([what, figure, note]);

function cleanup() {
  for (const c of children) c.kill('SIGKILL');
  if (pg) pg.stop();
  rmSync(work, { recursive: true, force: true });
}
process.on('exit', cleanup);
process.on('SIGINT', () => process.exit(130));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const now = () => Number(process.hrtime.bigint()) / 1e6;
const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * p))];
};
const ms = (v) => `${v.toFixed(v < 10 ? 2 : 1)} ms`;

// A process of ours, killed at the end whatever happens; its standard error in a file.
function run(name, command, args, opts = {}) {
  const err = path.join(work, `${name}.stderr`);
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', openSync(err, 'w')], ...opts });
  children.add(child);
  child.once('exit', () => children.delete(child));
  child.stderrFile = err;
  return child;
}
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await Promise.race([gone, sleep(15000)]);
  child.kill('SIGKILL');
}

// One HTTP request: { status, body (parsed when JSON), ms }.
function request(url, { method = 'GET', body, secret, agent, localAddress } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'Content-Type': 'application/json' };
    if (secret) headers.Authorization = `Bearer ${secret}`;
    const t = now();
    const req = http.request(url, { method, headers, agent, localAddress }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed = text;
        try { parsed = JSON.parse(text); } catch { /* not JSON: kept as text */ }
        resolve({ status: res.statusCode, body: parsed, headers: res.headers, ms: now() - t, text });
      });
    });
    req.setTimeout(60000, () => req.destroy(new Error(`${method} ${url}: no answer in 60 s`)));
    req.on('error', reject);
    req.end(body);
  });
}

async function until(what, seconds, probe) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const got = await probe().catch(() => null);
    if (got) return got;
    if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
    await sleep(50);
  }
}

// ---------------------------------------------------------------- the board and its database

// Starts one instance on `cpus` (taskset's list); resolves once /v1/health answers.
async function startBoard(name, { db, workers, cpus = SERVER_CPUS, args = [] }) {
  const port = await freePort();
  const argv = [BOARD, '--listen', `127.0.0.1:${port}`, '--db', db, '--workers', String(workers), ...args];
  // cpus null: wherever the scheduler puts it.
  const child = cpus === null ? run(name, argv[0], argv.slice(1)) : run(name, 'taskset', ['-c', cpus, ...argv]);
  const url = `http://127.0.0.1:${port}`;
  // A board that exits at start says why at once, rather than after the wait.
  const exited = new Promise((_, reject) => child.once('exit', (code) => reject(new Error(`${name} exited (${code})`))));
  const up = until(`${name} to answer /v1/health`, 30, async () => (await request(`${url}/v1/health`)).status === 200);
  await Promise.race([up, exited]).catch((e) => {
    throw new Error(`${e.message}:\n${readFileSync(child.stderrFile, 'utf8').slice(-2000)}`);
  });
  exited.catch(() => {});  // a later exit is stop()'s business
  return { child, url, name };
}

// ---------------------------------------------------------------- players and claims

// `count` players, each from an address of its own in 127.0.0.0/8, so that no limit on one
// address is what gets measured.
async function makePlayers(url, count, prefix) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const r = await request(`${url}/v1/players`, {
      method: 'POST', body: JSON.stringify({ name: `${prefix} ${i}` }), localAddress: `127.0.${1 + (i >> 8)}.${1 + (i & 255)}`,
    });
    if (r.status !== 201) throw new Error(`POST /v1/players: ${r.status} ${r.text}`);
    out.push(r.body);
  }
  return out;
}

// Every claim posted by CLIENTS concurrent clients (client i is player i, each on its own
// kept-alive connection to instance i mod n, as a load balancer would spread them); then waits
// for every verdict. Returns the acknowledgement times and the claims confirmed a second.
async function submit(instances, players, claims) {
  const acks = [];
  const pending = new Map();  // id -> when it was posted
  const verdicts = [];        // from posting to the verdict, ms
  const statuses = {};
  const share = players.map((_, i) => claims.filter((_, k) => k % players.length === i));
  const t0 = now();
  let last = t0, waited = 0;
  await Promise.all(players.map(async (p, i) => {
    const url = instances[i % instances.length].url;
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    for (const claim of share[i]) {
      for (let tries = 0; ; tries++) {
        const posted = now();
        const r = await request(`${url}/v1/claims`, { method: 'POST', body: claim, secret: p.secret, agent });
        if ((r.status === 503 || r.status === 429) && tries < 50) {
          statuses[r.status] = (statuses[r.status] || 0) + 1;
          await sleep(1000 * Math.min(Number(r.headers['retry-after']) || 1, 5));
          continue;
        }
        if (r.status !== 200 && r.status !== 202) throw new Error(`POST /v1/claims: ${r.status} ${r.text}`);
        acks.push(r.ms);
        if (r.status === 202) waited++;
        if (r.body.status === 'pending') pending.set(r.body.id, posted);
        else { statuses[r.body.status] = (statuses[r.body.status] || 0) + 1; last = now(); verdicts.push(last - posted); }
        break;
      }
    }
    agent.destroy();
  }));
  // The verdicts of those acknowledged as pending, asked of any instance in turn.
  const end = Date.now() + 300_000;
  const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
  while (pending.size) {
    if (Date.now() > end) throw new Error(`${pending.size} claims still pending after 5 minutes`);
    const ids = [...pending.keys()];
    await Promise.all(ids.map(async (id, k) => {
      const r = await request(`${instances[k % instances.length].url}/v1/claims/${id}`, { agent });
      if (r.status === 200 && r.body.status !== 'pending') {
        statuses[r.body.status] = (statuses[r.body.status] || 0) + 1;
        last = now();
        verdicts.push(last - pending.get(id));
        pending.delete(id);
      }
    }));
    if (pending.size) await sleep(100);
  }
  agent.destroy();
  return { acks, verdicts, statuses, waited, perSecond: claims.length / ((last - t0) / 1000) };
}

const tally = (statuses) => Object.entries(statuses).map(([k, v]) => `${v} ${k}`).join(', ');

async function claimsPhase(claims) {
  // Durable, as a deployment's: an acknowledged claim is on disk.
  pg = await startPostgres({ settings: { fsync: 'on', full_page_writes: 'on' } });
  for (const n of [1, 2, 4]) {
    const db = pg.createDatabase(`board${n}`);
    const instances = [];
    // One worker each: the figure is how the instances add up.
    for (let i = 0; i < n; i++) instances.push(await startBoard(`pg${n}-${i}`, { db, workers: 1, cpus: null }));
    const players = await makePlayers(instances[0].url, CLIENTS, `Bench ${n}`);
    const got = await submit(instances, players, claims);
    const some = n > 1 ? 's' : '';
    row(`claims confirmed a second, ${n} instance${some}`, got.perSecond.toFixed(1),
      `PostgreSQL, 1 worker each; ${claims.length} claims: ${tally(got.statuses)}`);
    // An answer waits for the verdict up to the board's wait (2 s), then is 202 (pending).
    row(`  acknowledgement p99, ${n} instance${some}`, ms(percentile(got.acks, 0.99)),
      `${CLIENTS} clients; median ${ms(percentile(got.acks, 0.5))}; ${got.waited} answered 202 after the wait`);
    row(`  slowest verdict, ${n} instance${some}`, ms(Math.max(...got.verdicts)), `from posting (p99 ${ms(percentile(got.verdicts, 0.99))})`);
    for (const b of instances) await stop(b.child);
  }
  pg.stop();
  pg = null;
}

// ---------------------------------------------------------------- memory

async function memoryPhase(claims) {
  const b = await startBoard('memory', { db: `sqlite:${work}/memory.db`, workers: 4, cpus: SERVER_CPUS });
  const players = await makePlayers(b.url, 8, 'Memory');
  await submit([b], players, claims.slice(0, 64));
  const status = readFileSync(`/proc/${b.child.pid}/status`, 'utf8');
  const kb = (k) => Number(new RegExp(`${k}:\\s+(\\d+)`).exec(status)[1]);
  row('resident memory, 4 warm engines', `${(kb('VmRSS') / 1024).toFixed(1)} MB`, `peak ${(kb('VmHWM') / 1024).toFixed(1)} MB, after 64 claims`);
  await stop(b.child);
}

// ---------------------------------------------------------------- the engine's own rates

// The engine's benchmark prints one JSON line per engine ({"engine", "claims", "rate", ...}).
function enginePhase() {
  const out = execFileSync('bash', [path.join(ROOT, 'tools/bench/board-engine.sh')], { cwd: ROOT, timeout: 600_000 }).toString();
  const lines = out.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  const by = Object.fromEntries(lines.map((l) => [l.engine, l]));
  const e = by.embedded;
  row('claims confirmed a second, embedded engine', e.rate.toFixed(1), `one core, warm, ${e.claims} bot games of five levels`);
  for (const other of ['jsc', 'node']) {
    if (by[other]) row(`  ${other === 'jsc' ? 'the jsc shell' : "node, the rules in its main context"}`, by[other].rate.toFixed(1), `ratio ${(e.rate / by[other].rate).toFixed(2)} (goal at least 1)`);
  }
}

// ---------------------------------------------------------------- the table

function printTable() {
  const w = [0, 1].map((c) => Math.max(...rows.map((r) => r[c].length)));
  for (const [what, figure, note] of rows) console.log(`${what.padEnd(w[0])}  ${figure.padStart(w[1])}  ${note}`);
}

// ---------------------------------------------------------------- reads

// PLAYERS players, each with one confirmed claim on daily/<date>, written straight into the
// tables the board made (board/store.cpp's schema: players, claims, best and the board's
// count); the answer read back is checked, so a changed schema shows here at once.
function seedDaily(file, date, claim) {
  const base = Date.parse(`${date}T00:00:00Z`);
  const q = (s) => `'${s.replaceAll("'", "''")}'`;
  const board = `daily/${date}`;
  const sql = `
PRAGMA journal_mode = WAL;
BEGIN;
CREATE TEMP TABLE n (i INTEGER PRIMARY KEY);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ${PLAYERS}) INSERT INTO n SELECT i FROM k;
INSERT INTO players (id, name, name_key, secret_hash, at)
  SELECT printf('p%031d', i), 'Player ' || i, 'player ' || i, printf('h%063d', i), ${base} FROM n;
INSERT INTO claims (id, player, digest, body, arrived, status, won, score, steps, form, boards, done)
  SELECT printf('c%031d', i), printf('p%031d', i), printf('d%063d', i), ${q(claim)}, ${base} + i, 'accepted',
         i % 3 != 0, (i * 7919) % 20000, 5000 + (i * 31) % 9000, ${q(claim)}, ${q(JSON.stringify([board]))}, ${base} + i FROM n;
INSERT INTO best (board, player, claim, lost, minus_score, steps, at)
  SELECT ${q(board)}, printf('p%031d', i), printf('c%031d', i), i % 3 = 0, -((i * 7919) % 20000), 5000 + (i * 31) % 9000, ${base} + i FROM n;
INSERT INTO boards (board, players) VALUES (${q(board)}, ${PLAYERS});
COMMIT;
ANALYZE;
`;
  execFileSync('sqlite3', ['-bail', file], { input: sql, stdio: ['pipe', 'ignore', 'pipe'] });
}

// wrk from the load cores: { rps, p99 } (p99 in ms).
function wrk(url) {
  const out = execFileSync('taskset', ['-c', LOAD_CPUS, 'wrk', '-t2', '-c32', `-d${WRK_SECONDS}s`, '--latency', url],
    { timeout: (WRK_SECONDS + 30) * 1000 }).toString();
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(out)[1]);
  const [, v, unit] = /^\s+99%\s+([\d.]+)(us|ms|s)\s*$/m.exec(out);
  const errors = /Non-2xx or 3xx responses: (\d+)/.exec(out);
  if (errors) throw new Error(`wrk: ${errors[1]} answers were not 2xx:\n${out}`);
  return { rps, p99: Number(v) * { us: 0.001, ms: 1, s: 1000 }[unit] };
}

// The same answer as a static file, from nginx with two workers on the server cores.
async function startNginx(dir, urlPath, answer) {
  const port = await freePort();
  const file = path.join(dir, 'www', urlPath);
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, answer);
  const conf = path.join(dir, 'nginx.conf');
  writeFileSync(conf, `daemon off;
worker_processes 2;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
events { worker_connections 1024; }
http {
  access_log ${dir}/access.log;
  keepalive_requests 1000000;
  client_body_temp_path ${dir}; proxy_temp_path ${dir}; fastcgi_temp_path ${dir}; uwsgi_temp_path ${dir}; scgi_temp_path ${dir};
  server {
    listen 127.0.0.1:${port};
    root ${dir}/www;
    default_type application/json;
  }
}
`);
  const child = run('nginx', 'taskset', ['-c', SERVER_CPUS, 'nginx', '-e', `${dir}/error.log`, '-p', dir, '-c', conf]);
  const url = `http://127.0.0.1:${port}${urlPath}`;
  await until('nginx to serve the board', 10, async () => (await request(url)).status === 200);
  return { child, url };
}

async function readsPhase(claims) {
  const date = new Date().toISOString().slice(0, 10);
  const file = path.join(work, 'reads.db');
  // The board makes its schema; the rows go in while it is down.
  await stop((await startBoard('schema', { db: `sqlite:${file}`, workers: 1 })).child);
  seedDaily(file, date, claims[0]);
  const b = await startBoard('reads', { db: `sqlite:${file}`, workers: 2 });
  const urlPath = `/v1/boards/daily/${date}`;
  const answer = await request(`${b.url}${urlPath}`);
  if (answer.status !== 200 || answer.body.total !== PLAYERS || answer.body.rows.length !== 100) {
    throw new Error(`GET ${urlPath}: ${answer.status} ${answer.text.slice(0, 300)}`);
  }
  const board = wrk(`${b.url}${urlPath}`);
  await stop(b.child);
  // nginx's workers may run as nobody: the scratch folder is made readable to them.
  execFileSync('chmod', ['0755', work]);
  const ng = await startNginx(path.join(work, 'nginx'), urlPath, answer.text);
  const static_ = wrk(ng.url);
  await stop(ng.child);
  row('board read, requests a second', board.rps.toFixed(0),
    `GET ${urlPath.replace(date, '<date>')}, ${PLAYERS.toLocaleString('en')} players, ${answer.text.length} bytes; cores ${SERVER_CPUS}, wrk on ${LOAD_CPUS}`);
  row('  nginx, the same answer as a file', static_.rps.toFixed(0), `ratio ${(board.rps / static_.rps).toFixed(2)} (goal at least 0.5)`);
  row('board read, p99', ms(board.p99), `nginx ${ms(static_.p99)} (goal under 5 ms)`);
}

// ---------------------------------------------------------------- the run

// The engine's own benchmark games (bot games of five levels), as the game exports claims.
const claims = execFileSync('node', [path.join(ROOT, 'board/engine/bot_claims.mjs'), 'bench', String(CLAIMS)],
  { maxBuffer: 1 << 30 }).toString().split('\n').filter(Boolean).map((l) => l.slice(l.indexOf('\t') + 1));
// BENCH_PHASES picks some (reads,memory,claims,engine); all by default.
const phases = { reads: readsPhase, memory: memoryPhase, claims: claimsPhase, engine: enginePhase };
const chosen = (process.env.BENCH_PHASES || Object.keys(phases).join(',')).split(',');
try {
  for (const name of chosen) {
    if (!phases[name]) throw new Error(`BENCH_PHASES: no phase '${name}' (${Object.keys(phases).join(', ')})`);
    await phases[name](claims);
  }
} finally {
  printTable();
}
