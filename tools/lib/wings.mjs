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
  texts: ['texts', 'rules'],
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

// The names a module imports by name, by the module's specifier: { './x.js': ['a', 'b'] }.
export function namedImportsOf(text) {
  const out = {};
  for (const m of text.matchAll(/^import\s*\{([^}]*)\}\s*from\s*['"]([^'"]+)['"]/gm)) {
    out[m[2]] = (out[m[2]] || []).concat(m[1].split(',').map((p) => p.trim().split(/\s+as\s+/)[0]).filter(Boolean));
  }
  return out;
}

// The names a module exports itself, and the specifiers it re-exports whole (`export *`).
export function exportsOf(text) {
  const names = [...text.matchAll(/^export\s+(?:async\s+)?(?:function\*?|const|let|var|class)\s+([\w$]+)/gm)].map((m) => m[1]);
  for (const m of text.matchAll(/^export\s*\{([^}]*)\}/gm)) names.push(...m[1].split(',').map((p) => p.trim().split(/\s+as\s+/).pop()).filter(Boolean));
  const all = [...text.matchAll(/^export\s*\*\s*from\s*['"]([^'"]+)['"]/gm)].map((m) => m[1]);
  return { names, all };
}

const resolve = (from, spec) => path.posix.normalize(path.posix.join(path.posix.dirname(from), spec));

// [{ name: 'rules/game.js', wing: 'rules', lines, imports: ['rules/path.js', ...], named, exports }], sorted.
export function modules(root = JS) {
  return walk(root).sort().map((file) => {
    const name = path.relative(root, file).split(path.sep).join('/');
    const text = readFileSync(file, 'utf8');
    const imports = importsOf(text).map((spec) => resolve(name, spec));
    const named = Object.fromEntries(Object.entries(namedImportsOf(text)).map(([spec, ns]) => [resolve(name, spec), ns]));
    const { names, all } = exportsOf(text);
    return { name, wing: wingOf(name), lines: text.split('\n').length - 1, imports, named, exports: names, all: all.map((s) => resolve(name, s)) };
  });
}

// Every name imported from a module of the list that it does not export: [{ from, to, name }].
export function missingNames(list) {
  const by = new Map(list.map((m) => [m.name, m]));
  const given = (name, seen = new Set()) => {
    const m = by.get(name);
    if (!m || seen.has(name)) return new Set();
    seen.add(name);
    return new Set([...m.exports, ...m.all.flatMap((a) => [...given(a, seen)])]);
  };
  return list.flatMap((m) => Object.entries(m.named).flatMap(([to, names]) => {
    const has = given(to);
    return names.filter((n) => !has.has(n)).map((n) => ({ from: m.name, to, name: n }));
  }));
}

// Every import whose arrow points a way its wing may not: [{ from, to }].
export function wrongWay(list) {
  return list.flatMap((m) => m.imports.filter((to) => !(MAY_IMPORT[m.wing] || []).includes(wingOf(to))).map((to) => ({ from: m.name, to })));
}
