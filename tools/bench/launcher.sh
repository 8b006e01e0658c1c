#!/usr/bin/env bash
# Launcher figures (printed, never asserted): start to first page byte, resident
# memory with one page open, executable sizes, a second start's hand-over, one
# save's latency; and the start to first byte of Solvane.exe under Wine, for trend.
# Goals: first byte < 20 ms, memory < 8 MB, executables < 3 MB (Linux), 5 MB (Windows),
# hand-over < 2 s.
set -euo pipefail
cd "$(dirname "$0")/../.."
launcher=${LAUNCHER:-build/launcher/solvane}
exe=${SOLVANE_EXE:-build/windows/Solvane.exe}
work=$(mktemp -d)
trap '[ -n "${WINEPREFIX:-}" ] && timeout 20 wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

megabytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f MB", b / 1048576 }'; }
strip -o "$work/solvane" "$launcher"
echo "stripped Linux executable: $(megabytes "$work/solvane")"
[ -f "$exe" ] && echo "Solvane.exe (stripped): $(megabytes "$exe")"

LAUNCHER=$launcher WORK=$work node --input-type=module - <<'JS'
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

// Starts the launcher without a display, so it prints its URL instead of starting a browser.
function start(n) {
  const t0 = process.hrtime.bigint();
  const env = { PATH: '/usr/bin:/bin', HOME: process.env.WORK, TMPDIR: process.env.WORK,
                SOLVANE_DIR: `${process.env.WORK}/data${n}` };
  const child = spawn(process.env.LAUNCHER, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve) => {
    let text = '';
    child.stderr.on('data', (d) => {
      text += d;
      const m = /http:\/\/\S+\//.exec(text);
      if (m) resolve({ child, url: m[0], t0 });
    });
  });
}
const firstByte = (url) => new Promise((resolve, reject) => {
  http.get(url, (res) => res.once('data', () => { resolve(process.hrtime.bigint()); res.resume(); })).on('error', reject);
});
const post = (url, body) => new Promise((resolve, reject) => {
  const req = http.request(url, { method: 'POST', agent, headers: { 'Content-Type': 'application/json' } }, (res) => { res.resume(); res.on('end', resolve); });
  req.on('error', reject);
  req.end(body);
});

const times = [];
for (let i = 0; i < 9; i++) {
  const { child, url, t0 } = await start(i);
  times.push(Number((await firstByte(url)) - t0) / 1e6);
  child.kill();
}
console.log(`start to first page byte: ${median(times).toFixed(1)} ms (median of ${times.length})`);

const { child, url } = await start('m');
await firstByte(url);
const stream = http.get(`${url}alive`);
await new Promise((r) => stream.once('response', r));
await new Promise((r) => setTimeout(r, 200));
const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1];
console.log(`resident memory with one page open: ${(rss / 1024).toFixed(1)} MB`);

// A second start on the folder the running launcher holds: shows its page, ends.
const handovers = [];
for (let i = 0; i < 9; i++) {
  const t = process.hrtime.bigint();
  const second = spawn(process.env.LAUNCHER, [], {
    env: { PATH: '/usr/bin:/bin', HOME: process.env.WORK, TMPDIR: process.env.WORK, SOLVANE_DIR: `${process.env.WORK}/datam` },
    stdio: 'ignore',
  });
  await new Promise((r) => second.once('exit', r));
  handovers.push(Number(process.hrtime.bigint() - t) / 1e6);
}
console.log(`second start on a held data folder, to its exit: ${median(handovers).toFixed(1)} ms (median of ${handovers.length})`);

const record = JSON.stringify({ levels: Array.from({ length: 40 }, (_, i) => ({ i, stars: 3, best: 123456 })), vol: 0.5 });
const saves = [];
for (let i = 0; i < 30; i++) {
  const t = process.hrtime.bigint();
  await post(`${url}save`, record);
  saves.push(Number(process.hrtime.bigint() - t) / 1e6);
}
console.log(`one save (${record.length} bytes, flushed to disk): ${median(saves).toFixed(2)} ms (median of ${saves.length})`);
stream.destroy();
agent.destroy();
child.kill();
JS

# ---------------------------------------------------------------- Solvane.exe under Wine
source launcher/test/wine/prefix.sh
if [ ! -f "$exe" ] || wine_missing; then
  echo "Solvane.exe under Wine: not measured (no exe, or Wine or mingw-w64 missing)"
  exit 0
fi
mkdir "$work/wine"
make_prefix "$work/wine" || { echo "Solvane.exe under Wine: not measured (no Wine prefix)"; exit 0; }
EXE=$exe EDGE_ARGS="$edge.args" node --input-type=module - <<'JS'
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const times = [];
for (let i = 0; i < 5; i++) {
  rmSync(process.env.EDGE_ARGS, { force: true });
  const t0 = process.hrtime.bigint();
  const child = spawn('wine', [process.env.EXE], { stdio: 'ignore' });
  let url, exited = false;
  child.once('exit', () => { exited = true; });
  // An exe that fails at start never hands a URL over: give up rather than wait forever.
  while (!url) {
    if (exited || process.hrtime.bigint() - t0 > 60_000_000_000n) {
      console.log('Solvane.exe under Wine: not measured (the exe did not start its browser)');
      child.kill();
      process.exit(0);
    }
    await sleep(2);
    if (existsSync(process.env.EDGE_ARGS)) url = readFileSync(process.env.EDGE_ARGS, 'utf8').split(/\r?\n/)[0].slice(6);
  }
  const first = await new Promise((resolve, reject) => http.get(url, (res) => res.once('data', () => {
    resolve(process.hrtime.bigint()); res.resume();
  })).on('error', reject));
  times.push(Number(first - t0) / 1e6);
  child.kill();
  if (!exited) await new Promise((r) => child.once('exit', r));
}
console.log(`Solvane.exe under Wine, start to first page byte: ${median(times).toFixed(0)} ms (median of ${times.length}; mostly Wine's own start)`);
JS
