// Loads the rules modules as a command-line engine would: as ES modules, no page. `loadRules`
// imports them into this node process; `runIn` runs a snippet under node (V8), gjs
// (SpiderMonkey) or jsc (JavaScriptCore), each loading the modules itself (node's import,
// `gjs -m`, `jsc -m`), and returns what it printed; `runInLater` does so without waiting.
import { writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFile, execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// Worked out here rather than taken from browser.mjs, so that loading the rules never loads a browser driver.
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const RULES = ['game/js/rules/index.js'];
export const ENGINES = ['node', 'gjs', 'jsc'];

// One object over every module loaded so far, as the page's published `SV` is: each member
// reads the module's live binding.
const SV = {};
function gather(into, ns) {
  for (const k of Object.keys(ns)) Object.defineProperty(into, k, { get: () => ns[k], enumerable: true, configurable: true });
}

// Imports the modules (paths from the repository's root) and returns the object over them.
export async function loadRules(files = RULES) {
  for (const f of files) gather(SV, await import(pathToFileURL(path.join(ROOT, f)).href));
  return SV;
}

// The snippet as a module of its own beside `dir`: it imports the modules by relative paths
// (the one form all three engines resolve alike), gathers them as `SV` and runs `code`.
function snippetModule(dir, files, code) {
  const lines = files.map((f, i) => {
    let rel = path.relative(dir, path.join(ROOT, f));
    if (!rel.startsWith('.')) rel = './' + rel;
    return `import * as M${i} from ${JSON.stringify(rel)};`;
  });
  return `${lines.join('\n')}
const SV = {};
for (const M of [${files.map((f, i) => 'M' + i).join(', ')}]) for (const k of Object.keys(M)) Object.defineProperty(SV, k, { get: () => M[k], enumerable: true, configurable: true });
globalThis.SV = SV;
if (typeof globalThis.print !== 'function') globalThis.print = (...a) => console.log(...a);
${code}
`;
}

function command(engine, snippet) {
  switch (engine) {
    case 'jsc': return ['jsc', ['-m', snippet]];
    case 'gjs': return ['gjs', ['-m', snippet]];
    case 'node': return ['node', [snippet]];
    default: throw new Error(`unknown engine ${engine}`);
  }
}

function prepare(engine, code, files) {
  const dir = mkdtempSync(path.join(tmpdir(), 'sv-engine-'));
  const snippet = path.join(dir, 'snippet.mjs');
  writeFileSync(snippet, snippetModule(dir, files, code));
  return { dir, cmd: command(engine, snippet) };
}

// Runs `code` after `files` under `engine`; `code` reports with print(...). Returns stdout.
export function runIn(engine, code, files = RULES, { timeout = 120000 } = {}) {
  const { dir, cmd: [cmd, args] } = prepare(engine, code, files);
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', timeout, maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'pipe'] });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// As runIn, without waiting: several engines can run one long snippet side by side.
export function runInLater(engine, code, files = RULES, { timeout = 300000 } = {}) {
  const { dir, cmd: [cmd, args] } = prepare(engine, code, files);
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { encoding: 'utf8', timeout, maxBuffer: 64 << 20 }, (e, out, err) => {
      rmSync(dir, { recursive: true, force: true });
      if (e) reject(new Error(`${engine}: ${e.message} ${err}`));
      else resolve(out);
    });
  });
}
