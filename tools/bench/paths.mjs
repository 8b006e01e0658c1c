// River paths: building all 40 levels' courses from a cold cache (goal: under 50 ms in node),
// and the cost of one `at` call with and without the caller's record (goal: no allocation
// with a record). Each cold build evaluates the scripts afresh, so its cache starts empty,
// as on a page load; the walks run in a child node that reports its own garbage collections.
import { runIn } from '../../test/lib/engines.mjs';

const FILES = ['game/js/rules/path.js', 'game/js/rules/levels.js'];

// A fresh instance of the levels module (a new address), so its cache starts empty.
let builds = 0;
async function coldBuild() {
  const SV = await import(new URL(`../../game/js/rules/levels.js?cold=${++builds}`, import.meta.url).href), t0 = process.hrtime.bigint();
  for (let i = 0; i < SV.LEVELS; i++) SV.mapPaths(i);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

const runs = [];
for (let i = 0; i < 15; i++) runs.push(await coldBuild());
runs.sort((a, b) => a - b);
console.log(`all 40 levels from a cold cache: median ${runs[7].toFixed(1)} ms, fastest ${runs[0].toFixed(1)} ms, slowest ${runs[14].toFixed(1)} ms (goal < 50 ms)`);

// One long course walked at spread distances, some before the source and past the whirlpool.
// No running sum in the loops: a double carried across iterations would allocate by itself.
const WALK = `
  import v8 from 'node:v8';
  v8.setFlagsFromString('--trace-gc');
  const course = SV.mapPaths(SV.LEVELS - 1)[0], CALLS = 2e7;
  const S = new Float64Array(4096).map((_, k) => ((k * 7.3) % (course.len + 40)) - 20);
  const o = { x: 0, y: 0, tx: 0, ty: 0 };
  function walk(withRecord) {
    let last = o;
    if (withRecord) for (let k = 0; k < CALLS; k++) course.at(S[k & 4095], o);
    else for (let k = 0; k < CALLS; k++) last = course.at(S[k & 4095]);
    return last;
  }
  walk(true); walk(false);
  for (const withRecord of [true, false]) {
    print('walk ' + withRecord);
    const t0 = process.hrtime.bigint();
    walk(withRecord);
    print('ns ' + Number(process.hrtime.bigint() - t0) / CALLS);
  }`;
const lines = runIn('node', WALK, FILES).split('\n');
const walks = {};
let current = null;
for (const line of lines) {
  if (line.startsWith('walk ')) walks[current = line.slice(5)] = { gc: 0 };
  else if (line.startsWith('ns ')) walks[current].ns = Number(line.slice(3));
  else if (current && /Scavenge|Mark-Compact|Mark-sweep/.test(line)) walks[current].gc++;
}
console.log(`at with the caller's record: ${walks.true.ns.toFixed(1)} ns a call, ${walks.true.gc} garbage collections in 20 M calls (goal 0)`);
console.log(`at with a new record each call: ${walks.false.ns.toFixed(1)} ns a call, ${walks.false.gc} garbage collections`);
