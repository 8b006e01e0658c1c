// Starts the real board (build/board/solvane-board) on a free loopback port, on a temporary
// SQLite file or, when SOLVANE_TEST_DB names a PostgreSQL server, on a database of its own
// made there; talks to it as a client would; makes claims of games the rules' automatic
// player plays under node. Knows nothing of the board's insides.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SV, botGame, riverBotGame } from '../rules/fixtures/sim-games.mjs';
import { createDatabase, freePort } from '../lib/postgres.mjs';

export { SV, botGame };
export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BOARD = process.env.SOLVANE_BOARD || path.join(ROOT, 'build/board/solvane-board');

// A fresh database: a file in a temporary folder, or a new database on the test server.
function freshDatabase() {
  const base = process.env.SOLVANE_TEST_DB;
  if (!base) {
    const dir = mkdtempSync(path.join(tmpdir(), 'sv-board-'));
    return { url: `sqlite:${path.join(dir, 'board.db')}`, drop: () => rmSync(dir, { recursive: true, force: true }) };
  }
  // The server is thrown away after the run, and each database with it.
  return { url: createDatabase(base), drop: () => {} };
}

// One running board; `restart` starts it again on the same database and port. Given the
// `db` of another board, it shares that board's database (and leaves it to that board to drop).
export async function startBoard({ workers = 2, args = [], db: shared } = {}) {
  const db = shared ? { url: shared, drop: () => {} } : freshDatabase();
  const port = await freePort();
  const board = {
    url: `http://127.0.0.1:${port}`,
    db: db.url,
    log: '',
    child: null,
    async start() {
      this.log = '';
      this.child = spawn(BOARD, ['--listen', `127.0.0.1:${port}`, '--db', db.url, '--workers', String(workers), ...args],
        { stdio: ['ignore', 'ignore', 'pipe'] });
      this.child.stderr.on('data', (d) => { this.log += d; });
      this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
      for (let i = 0; i < 200; i++) {
        try {
          if ((await fetch(`${this.url}/v1/health`)).ok) return this;
        } catch { /* not listening yet */ }
        if (this.child.exitCode !== null) break;
        await new Promise((r) => setTimeout(r, 50));
      }
      throw new Error(`the board did not start:\n${this.log}`);
    },
    async kill(signal = 'SIGKILL') {
      this.child.kill(signal);
      return this.exited;
    },
    async restart() {
      await this.kill('SIGTERM');
      return this.start();
    },
    async stop() {
      if (this.child && this.child.exitCode === null && this.child.signalCode === null) await this.kill('SIGTERM');
      db.drop();
    },
    // { status, headers, body (parsed JSON, or the text when it is none) }
    async call(method, route, { body, secret, headers = {} } = {}) {
      const h = { ...headers };
      if (secret) h.authorization = `Bearer ${secret}`;
      if (body !== undefined) h['content-type'] = 'application/json';
      const r = await fetch(`${this.url}${route}`, { method, headers: h, body: typeof body === 'string' || body === undefined ? body : JSON.stringify(body) });
      const text = await r.text();
      let parsed = text;
      try { parsed = JSON.parse(text); } catch { /* not JSON: kept as text */ }
      return { status: r.status, headers: r.headers, body: parsed };
    },
    async player(name) {
      const r = await this.call('POST', '/v1/players', { body: { name } });
      if (r.status !== 201) throw new Error(`no player ${name}: ${r.status} ${JSON.stringify(r.body)}`);
      return r.body;
    },
    // Posts a claim and, while it is pending, watches it until it is judged.
    async claim(secret, claim) {
      let r = await this.call('POST', '/v1/claims', { body: claim, secret });
      for (let i = 0; r.status === 202 && i < 600; i++) {
        await new Promise((res) => setTimeout(res, 50));
        const got = await this.call('GET', `/v1/claims/${r.body.id}`);
        if (got.body.status !== 'pending') r = { ...got, status: 200 };
      }
      return r;
    },
  };
  try {
    return await board.start();
  } catch (e) {
    db.drop();
    throw e;
  }
}

// The claim of a bot game of a level, as the game exports it.
export function levelClaim(level, seed, options) {
  const g = botGame(level, seed, options);
  return { level, seed, sky: g.sky, log: g.log, last: g.last };
}

// The claim of a bot game of a drawn river (played until it ends or `steps` have run).
export function riverClaim(design, seed, steps) {
  return SV.claimOf(riverBotGame(design, seed, steps));
}

// The claim of an endless game on the rivers of `level`: the bot shoots through `waves` waves,
// then lets the river run out.
export function endlessClaim(level, seed, waves = 2) {
  const g = new SV.Game(SV.endlessLevel(level), { seed, sky: SV.skyOf(level, seed) });
  const bot = new SV.Bot(g, 1, 5);
  while (g.state !== 'lost' && g.nhip < 120 * 400) {
    if (g.wave < waves) bot.update(SV.DT);
    g.update(SV.DT);
  }
  return SV.claimOf(g);
}

// The claim of a bot game of the daily of `date`, whatever form the rules give the daily,
// marked with its date as the game marks it where the rules have the mark.
export function dailyClaim(date, botSeed = 7) {
  const d = SV.daily(date);
  if (d.river !== undefined) {
    const marked = typeof SV.dailyFault === 'function';
    const design = SV.riverFromCode(d.river).river;
    const g = new SV.Game(SV.riverLevel(design), { seed: d.seed, sky: d.sky });
    const bot = new SV.Bot(g, 1, botSeed);
    while (g.state !== 'won' && g.state !== 'lost' && g.nhip < 120 * 600) {
      bot.update(SV.DT);
      g.update(SV.DT);
    }
    return marked ? { ...SV.claimOf(g), daily: date } : SV.claimOf(g);
  }
  return levelClaim(d.level, d.seed, { sky: d.sky, botSeed });
}

// The total the game shows for a claim, by the rules under node.
export function totalOf(claim) {
  const form = SV.claimForm(claim);
  return SV.claimTotal(form, SV.replayClaim(form));
}
