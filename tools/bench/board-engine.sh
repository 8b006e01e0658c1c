#!/usr/bin/env bash
# The board engine's rate (printed, never asserted): claims confirmed per second on one core
# by the embedded JavaScriptCore (a warm Engine), by the jsc shell and by node with the rules
# in its main context, on the same bot games of five levels, one after another on the same
# core, in ROUNDS rounds (each engine once a round, so that a busy spell of a shared machine
# falls on all three alike); each engine's figure is its median round, the ratios are of this
# one run. Goal: the embedded engine at least both shells' rates.
# Builds the driver in build/board; writes nothing else but a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
claims=${CLAIMS:-50}
passes=${PASSES:-4}
rounds=${ROUNDS:-5}
core=${CORE:-$(( $(nproc) - 1 ))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The driver, from the board's build.
if [ -z "${BOARD_ENGINE_BENCH:-}" ]; then
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target board_engine_bench -j4 >/dev/null
  BOARD_ENGINE_BENCH=build/board/engine/board_engine_bench
fi

node board/engine/bot_claims.mjs bench "$claims" > "$work/claims.txt"
# The rules as the embedded engine gets them: the one classic script tools/bundle makes.
node tools/bundle "$work/rules.js" game/js/rules/index.js
rules="$work/rules.js"

cat > "$work/jsc.js" <<JS
var t0 = preciseTime();
for (var f of "$rules tools/bench/board-engine.js".split(' ')) load(f);
var load_s = preciseTime() - t0;
var texts = readFile("$work/claims.txt").split('\n').filter(Boolean).map(function (l) { return l.slice(l.indexOf('\t') + 1); });
var r = benchClaims(texts, $passes, function () { return preciseTime() * 1000; }, load_s);
r.engine = 'jsc';
print(JSON.stringify(r));
JS
cat > "$work/node.mjs" <<JS
import vm from 'node:vm';
import { readFileSync } from 'node:fs';
const t0 = performance.now();
for (const f of '$rules tools/bench/board-engine.js'.split(' ')) vm.runInThisContext(readFileSync(f, 'utf8'), { filename: f });
const load_s = (performance.now() - t0) / 1000;
const texts = readFileSync('$work/claims.txt', 'utf8').split('\n').filter(Boolean).map((l) => l.slice(l.indexOf('\t') + 1));
const r = globalThis.benchClaims(texts, $passes, () => performance.now(), load_s);
console.log(JSON.stringify({ ...r, engine: 'node' }));
JS
for ((r = 0; r < rounds; r++)); do
  taskset -c "$core" "$BOARD_ENGINE_BENCH" "$work/claims.txt" "$passes" >> "$work/embedded.txt"
  taskset -c "$core" jsc "$work/jsc.js" >> "$work/jsc.txt"
  taskset -c "$core" node "$work/node.mjs" >> "$work/node.txt"
done

# Each engine's median round, with every round's rate beside it.
median() {
  node -e '
const rounds = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
const sorted = [...rounds].sort((a, b) => a.rate - b.rate);
console.log(JSON.stringify({ ...sorted[sorted.length >> 1], rounds: rounds.map((r) => Number(r.rate.toFixed(1))) }));
' "$1"
}
embedded=$(median "$work/embedded.txt")
jsc_line=$(median "$work/jsc.txt")
node_line=$(median "$work/node.txt")

echo "$embedded"
echo "$jsc_line"
echo "$node_line"
EMBEDDED=$embedded JSC=$jsc_line NODE=$node_line node -e '
const [e, j, n] = [process.env.EMBEDDED, process.env.JSC, process.env.NODE].map((s) => JSON.parse(s));
if (e.sum !== j.sum || e.sum !== n.sum) { console.error("the engines disagree on the totals"); process.exit(1); }
const f = (x) => x.toFixed(1);
console.log(`claims per second on one core (${e.claims} bot games of five levels), median of ${e.rounds.length} rounds: embedded ${f(e.rate)}, jsc ${f(j.rate)}, node ${f(n.rate)}`);
console.log(`rounds: embedded ${e.rounds.join(" ")}; jsc ${j.rounds.join(" ")}; node ${n.rounds.join(" ")}`);
console.log(`embedded / jsc ${(e.rate / j.rate).toFixed(2)}, embedded / node ${(e.rate / n.rate).toFixed(2)}`);
console.log(`loading the rules: embedded ${(e.load_s * 1000).toFixed(0)} ms (with the 40 levels built and frozen), jsc ${(j.load_s * 1000).toFixed(0)} ms, node ${(n.load_s * 1000).toFixed(0)} ms`);
console.log(`first (cold) pass: embedded ${f(e.first_pass_s)} s, jsc ${f(j.first_pass_s)} s, node ${f(n.first_pass_s)} s; the embedded process at most ${f(e.max_rss_mb)} MB resident`);
'
