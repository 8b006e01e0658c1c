// A real PostgreSQL 15 for the board's tests (Debian's postgresql-15): initdb into a
// temporary folder, a server on a free port (or an address and network namespace the
// caller made), stopped and its folder removed afterwards, even when the tests fail. As
// root the server runs as the postgres user, in a folder it owns. Run as a command it wraps
// another: `node test/lib/postgres.mjs -- CMD ARGS...` runs CMD with SOLVANE_TEST_DB set to
// the server's address and exits with CMD's status. Never touches a server it did not start.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, chownSync, appendFileSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const PG_BIN = process.env.SOLVANE_PG_BIN || '/usr/lib/postgresql/15/bin';
const ROOT = process.getuid?.() === 0;

// Settings for a throwaway server: no fsync (nothing here outlives the run), room for many
// test processes' connections, deadlocks found in a tenth of a second, and a client whose
// link went dead noticed within seconds, as a production server should be set.
const SETTINGS = {
  fsync: 'off',
  full_page_writes: 'off',
  max_connections: '400',
  deadlock_timeout: '100ms',
  tcp_keepalives_idle: '5',
  tcp_keepalives_interval: '2',
  tcp_keepalives_count: '3',
  tcp_user_timeout: '10000',
};

// A loopback port free at the moment of asking.
export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Runs a server program as the postgres user when we are root, inside `netns` when given.
function run(program, args, { netns } = {}) {
  let cmd = [path.join(PG_BIN, program), ...args];
  if (ROOT) cmd = ['runuser', '-u', 'postgres', '--', ...cmd];
  if (netns) cmd = ['ip', 'netns', 'exec', netns, ...cmd];
  return execFileSync(cmd[0], cmd.slice(1), { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' });
}

const running = new Set();
// A test process that ends without stopping its server still stops it, interrupted too. As
// a command, the interrupt goes to the wrapped command instead, and the server is stopped
// once that has ended.
let wrapping = false;
let guarded = false;
process.on('exit', () => { for (const pg of running) pg.stop(); });
function guardSignals() {
  if (guarded || wrapping) return;
  guarded = true;
  for (const [sig, number] of [['SIGINT', 2], ['SIGTERM', 15]]) {
    process.once(sig, () => {
      for (const pg of running) pg.stop();
      process.exit(128 + number);
    });
  }
}

let databases = 0;
// A new, empty database on the server at `serverUrl`; its address. Each test takes its own.
export function createDatabase(serverUrl, name = `t_${process.pid}_${databases++}_${Math.floor(Math.random() * 1e6)}`) {
  execFileSync(path.join(PG_BIN, 'psql'), [serverUrl, '-q', '-v', 'ON_ERROR_STOP=1', '-c', `CREATE DATABASE ${name}`],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const u = new URL(serverUrl);
  u.pathname = `/${name}`;
  return u.toString();
}

// Starts a server. `host` is the address it listens on (127.0.0.1 unless the caller made
// another one, in the network namespace `netns`); `port` is free unless given. Returns
// { url, port, host, dir, createDatabase(), stop() }.
export async function startPostgres({ host = '127.0.0.1', port, netns, settings = {} } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'solvane-pg-'));
  const data = path.join(dir, 'data');
  let started = false;
  const pg = {
    dir, host, netns,
    stop() {
      if (!running.has(pg)) return;
      running.delete(pg);
      if (started) {
        try {
          run('pg_ctl', ['-D', data, '-m', 'immediate', '-w', '-t', '20', 'stop'], { netns });
        } catch {
          // pg_ctl could not stop it: end the postmaster by the id it wrote.
          try { process.kill(Number(readFileSync(path.join(data, 'postmaster.pid'), 'utf8').split('\n')[0]), 'SIGKILL'); } catch {}
        }
      }
      rmSync(dir, { recursive: true, force: true });
    },
    createDatabase(name) { return createDatabase(pg.url, name); },
    log() { const f = path.join(dir, 'log'); return existsSync(f) ? readFileSync(f, 'utf8') : ''; },
  };
  running.add(pg);
  guardSignals();
  try {
    if (ROOT) chownSync(dir, uid('postgres'), gid('postgres'));
    run('initdb', ['-D', data, '-U', 'postgres', '--auth=trust', '-E', 'UTF8', '--locale=C.UTF-8', '--no-sync', '--no-instructions']);
    // Clients on the server's own subnet (a namespace's bridge) connect as on loopback.
    appendFileSync(path.join(data, 'pg_hba.conf'), 'host all all samenet trust\n');
    const options = Object.entries({ ...SETTINGS, ...settings }).map(([k, v]) => `-c ${k}=${v}`).join(' ');
    // A port found free may be taken before the server binds it: try a few.
    for (let attempt = 0; ; attempt++) {
      pg.port = port ?? await freePort();
      try {
        run('pg_ctl', ['-D', data, '-l', path.join(dir, 'log'), '-w', '-t', '30', '-o',
          `-p ${pg.port} -k ${dir} -c listen_addresses=${host} ${options}`, 'start'], { netns });
        started = true;
        break;
      } catch (e) {
        if (port !== undefined || attempt >= 2) throw new Error(`PostgreSQL did not start: ${e.stderr || e.message}\n${pg.log()}`);
      }
    }
    pg.url = `postgresql://postgres@${host}:${pg.port}/postgres`;
    return pg;
  } catch (e) {
    pg.stop();
    throw e;
  }
}

function uid(user) { return Number(execFileSync('id', ['-u', user], { encoding: 'utf8' }).trim()); }
function gid(user) { return Number(execFileSync('id', ['-g', user], { encoding: 'utf8' }).trim()); }

// As a command: start a server, run the rest of the command line with SOLVANE_TEST_DB, stop.
if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--');
  const cmd = at < 0 ? [] : process.argv.slice(at + 1);
  if (cmd.length === 0) {
    console.error('usage: node test/lib/postgres.mjs -- COMMAND [ARGS...]');
    process.exit(2);
  }
  wrapping = true;
  const pg = await startPostgres();
  console.error(`PostgreSQL 15 for the tests at ${pg.url}`);
  const child = spawn(cmd[0], cmd.slice(1), { stdio: 'inherit', env: { ...process.env, SOLVANE_TEST_DB: pg.url } });
  for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => child.kill(sig));
  child.on('exit', (code, signal) => {
    pg.stop();
    process.exit(code ?? (signal ? 1 : 0));
  });
}
