// The game's modules and their imports, read from their text: each module under game/js, the
// wing it sits in (its folder; the entry and its helpers at the top are the `page`), and the
// modules it imports. Shared by tools/tree, which draws them, and the test that holds the
// arrows one way. Reads files only.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const JS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../game/js');

// Which wings a wing may import from; a wing not named may import from none. The page's
// entry wires everything.
export const MAY_IMPORT = {
  rules: ['rules'],
  texts: ['texts'],
  stores: ['stores', 'rules', 'texts'],
  draw: ['draw', 'rules', 'texts'],
  screens: ['screens', 'draw', 'stores', 'rules', 'texts'],
  page: ['page', 'screens', 'draw', 'stores', 'rules', 'texts'],
};
export const WINGS = Object.keys(MAY_IMPORT);

// `import ... from '...'`, `export ... from '...'` and `import '...'`, at a line's start.
const STATEMENT = /^(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|^import\s*['"]([^'"]+)['"]/gm;

export function importsOf(text) {
  return [...text.matchAll(STATEMENT)].map((m) => m[1] || m[2]);
}

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(path.join(dir, e.name)) : e.name.endsWith('.js') ? [path.join(dir, e.name)] : []);
}

export const wingOf = (rel) => (rel.includes('/') ? rel.split('/')[0] : 'page');

// [{ name: 'rules/game.js', wing: 'rules', lines, imports: ['rules/path.js', ...] }], sorted.
export function modules(root = JS) {
  return walk(root).sort().map((file) => {
    const name = path.relative(root, file).split(path.sep).join('/');
    const text = readFileSync(file, 'utf8');
    const imports = importsOf(text).map((spec) => path.posix.normalize(path.posix.join(path.posix.dirname(name), spec)));
    return { name, wing: wingOf(name), lines: text.split('\n').length - 1, imports };
  });
}

// Every import whose arrow points a way its wing may not: [{ from, to }].
export function wrongWay(list) {
  return list.flatMap((m) => m.imports.filter((to) => !(MAY_IMPORT[m.wing] || []).includes(wingOf(to))).map((to) => ({ from: m.name, to })));
}
