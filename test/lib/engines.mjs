// Loads the rules scripts as a command-line engine would: plain scripts evaluated in order in
// one global object, no page. `loadRules` uses this node process; `runIn` runs a snippet under
// node (V8), gjs (SpiderMonkey) or jsc (JavaScriptCore) and returns what it printed, and
// `runInLater` does so without waiting.
import vm from 'node:vm';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFile, execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// Worked out here rather than taken from browser.mjs, so that loading the rules never loads a browser driver.
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const RULES = ['game/js/path.js', 'game/js/levels.js', 'game/js/sim.js', 'game/js/rivers.js', 'game/js/claim.js'];
export const ENGINES = ['node', 'gjs', 'jsc'];

// Evaluates the files into this process's global object and returns its `SV`.
export function loadRules(files = RULES) {
  for (const f of files) vm.runInThisContext(readFileSync(path.join(ROOT, f), 'utf8'), { filename: f });
  return globalThis.SV;
}

function command(engine, files, snippet) {
  const abs = files.map((f) => path.join(ROOT, f));
  switch (engine) {
    case 'jsc': return ['jsc', [...abs, snippet]];
    case 'gjs': {
      const list = JSON.stringify([...abs, snippet]);
      return ['gjs', ['-c', `const GLib = imports.gi.GLib; for (const f of ${list}) { const [ok, c] = GLib.file_get_contents(f); (0, eval)(new TextDecoder().decode(c)); }`]];
    }
    case 'node': {
      const list = JSON.stringify([...abs, snippet]);
      return ['node', ['-e', `const vm = require('vm'), fs = require('fs'); globalThis.print = (...a) => console.log(...a); for (const f of ${list}) vm.runInThisContext(fs.readFileSync(f, 'utf8'), { filename: f });`]];
    }
    default: throw new Error(`unknown engine ${engine}`);
  }
}

// Runs `code` after `files` under `engine`; `code` reports with print(...). Returns stdout.
export function runIn(engine, code, files = RULES, { timeout = 120000 } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'sv-engine-'));
  const snippet = path.join(dir, 'snippet.js');
  writeFileSync(snippet, code);
  try {
    const [cmd, args] = command(engine, files, snippet);
    return execFileSync(cmd, args, { encoding: 'utf8', timeout, maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'pipe'] });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// As runIn, without waiting: several engines can run one long snippet side by side.
export function runInLater(engine, code, files = RULES, { timeout = 300000 } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'sv-engine-'));
  const snippet = path.join(dir, 'snippet.js');
  writeFileSync(snippet, code);
  const [cmd, args] = command(engine, files, snippet);
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { encoding: 'utf8', timeout, maxBuffer: 64 << 20 }, (e, out, err) => {
      rmSync(dir, { recursive: true, force: true });
      if (e) reject(new Error(`${engine}: ${e.message} ${err}`));
      else resolve(out);
    });
  });
}
