// Makes a classic script from game modules, for a place that has no module loader (the
// board's embedded JavaScriptCore) or a test that gives each load a global object of its own:
// esbuild bundles the modules into one immediately invoked function whose value, every
// member of those modules, is published as the global `SV`. Reads no claim, writes no file.
import { buildSync } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// `files`: module paths from the repository's root; the script's text.
export function classicScript(files) {
  const entry = files.map((f) => `export * from ${JSON.stringify(path.resolve(ROOT, f))};`).join('\n');
  const out = buildSync({
    stdin: { contents: entry, resolveDir: ROOT, sourcefile: 'sv-entry.js' },
    bundle: true, format: 'iife', globalName: 'SV', write: false, charset: 'utf8', legalComments: 'none',
  });
  return out.outputFiles[0].text;
}
