// The verifier's costs. Claims confirmed a second, warm, by the rules as tools/verify loads
// them (the modules in this process's main context) against their classic bundle in a vm
// context of its own, on the same bot-game claims of five levels, with every result compared
// across the two; then whole tools/verify runs: one won claim, and
// 32 MiB of nested unknown fields around it (wall time and peak memory). Run it on one core
// (taskset -c N) for per-core rates. Figures are printed, never asserted.
import { execFileSync, spawnSync } from 'node:child_process';
import { writeFileSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { loadRules } from '../lib/rules.mjs';
import { classicScript } from '../lib/bundle.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const LEVELS = [0, 8, 16, 24, 32], SEEDS = 10, PASSES = 4;

const main = await loadRules();
const claims = [];
for (const level of LEVELS) {
  for (let seed = 1; seed <= SEEDS; seed++) {
    const g = new main.Game(main.level(level), { seed, sky: main.skyOf(level, seed) });
    const bot = new main.Bot(g, 1, seed);
    while (g.state !== 'won' && g.state !== 'lost' && g.nhip < 120 * 600) { bot.update(main.DT); g.update(main.DT); }
    claims.push(JSON.stringify(main.claimForm(main.claimOf(g))));
  }
}

// Each pass replays every claim once, from its text as the verifier gets it; the best pass
// after the first (the JIT warming) is the rate.
function rate(SV) {
  const parsed = claims.map((t) => JSON.parse(t));
  let best = 0, out = null;
  for (let p = 0; p < PASSES; p++) {
    const t = performance.now();
    const results = parsed.map((c) => JSON.stringify(SV.replayClaim(c)));
    const s = (performance.now() - t) / 1000;
    if (p) best = Math.max(best, claims.length / s);
    out = results.join('\n');
  }
  return { best, out };
}

const plain = vm.createContext(vm.constants && vm.constants.DONT_CONTEXTIFY ? vm.constants.DONT_CONTEXTIFY : {});
vm.runInContext(classicScript(['game/js/rules/index.js']), plain);
const ways = [
  ['the modules in the main context (tools/verify)', main],
  ['the classic bundle in a vm context of its own', vm.runInContext('SV', plain)],
];
// Each way is measured twice, in turn, and its second figure kept: whichever runs first
// otherwise pays for the JIT's warming of what both share.
let first = null;
const rates = [];
for (const round of [0, 1]) {
  ways.forEach(([what, SV], k) => {
    const { best, out } = rate(SV);
    if (first === null) first = out;
    rates[k] = best;
    if (round) console.log(`${what}: ${best.toFixed(1)} claims/s${out === first ? '' : ' (RESULTS DIFFER)'}`);
  });
}
console.log(`${claims.length} claims of levels ${LEVELS.map((l) => l + 1).join(', ')}; tools/verify's loading ${(rates[0] / rates[1]).toFixed(2)}x the bundle's rate in a context of its own`);

// Whole runs, as a server would start them.
const dir = mkdtempSync(path.join(tmpdir(), 'sv-bench-verify-'));
try {
  const claim = path.join(dir, 'claim.json'), padded = path.join(dir, 'padded.json');
  writeFileSync(claim, claims[0]);
  const room = (32 << 20) - claims[0].length - 16;
  writeFileSync(padded, `${claims[0].slice(0, -1)},"x":[${Array(Math.floor(room / 3)).fill('{}').join(',')}]}`);
  const time = existsSync('/usr/bin/time');
  for (const [what, file] of [['one claim', claim], ['32 MiB of nested unknown fields', padded]]) {
    if (time) {
      const run = spawnSync('/usr/bin/time', ['-f', '%e %M', path.join(ROOT, 'tools/verify'), file], { encoding: 'utf8' });
      const [s, kb] = run.stderr.trim().split('\n').pop().split(' ');
      console.log(`tools/verify on ${what}: ${s} s, ${(kb / 1024).toFixed(0)} MB at most`);
    } else {
      const t = performance.now();
      execFileSync(path.join(ROOT, 'tools/verify'), [file], { stdio: 'ignore' });
      console.log(`tools/verify on ${what}: ${((performance.now() - t) / 1000).toFixed(2)} s`);
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
