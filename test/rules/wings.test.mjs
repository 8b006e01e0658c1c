// The game's modules lean one way: read from their import statements, the rules import
// nothing of the page, the texts only the rules (the level catalogue's names and blurbs), the
// stores and the drawing only the rules and the texts, the screens anything but the entry. Also that every import names a module that
// is there, and that no module reads the object the page publishes for outside readers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { JS, modules, wrongWay, importsOf, missingNames } from '../../tools/lib/wings.mjs';

const list = modules();

test('no import in the game points from a wing to one it may not read', () => {
  assert.ok(list.length > 20, `${list.length} modules found`);
  assert.deepEqual(wrongWay(list), []);
});

test('each way an arrow can point wrong is caught, and the allowed ones pass', () => {
  const CASES = [
    ['rules/game.js', 'draw/art.js', false],
    ['rules/claim.js', 'stores/runs.js', false],
    ['rules/levels.js', 'texts/i18n.js', false],
    ['rules/claim.js', 'screens/replay.js', false],
    ['draw/view.js', 'screens/shell.js', false],
    ['stores/world.js', 'draw/art.js', false],
    ['texts/i18n.js', 'stores/stores.js', false],
    ['texts/i18n.js', 'draw/art.js', false],
    ['texts/i18n.js', 'rules/levels.js', true],
    ['screens/archive.js', 'main.js', false],
    ['draw/view.js', 'texts/i18n.js', true],
    ['stores/world.js', 'rules/rivers.js', true],
    ['screens/shell.js', 'draw/view.js', true],
    ['main.js', 'screens/shell.js', true],
  ];
  for (const [from, to, fine] of CASES) {
    const wing = from.includes('/') ? from.split('/')[0] : 'page';
    assert.equal(wrongWay([{ name: from, wing, imports: [to] }]).length === 0, fine, `${from} → ${to}`);
  }
});

test('the import statements are read in each form the modules write them', () => {
  const text = "import { a, b as c } from './x.js';\nimport * as n from \"../y.js\";\nimport './z.js';\nexport * from './w.js';\nexport { q } from './v.js';\n// import { no } from './comment.js';\nconst s = \"import { no } from './string.js'\";\n";
  assert.deepEqual(importsOf(text), ['./x.js', '../y.js', './z.js', './w.js', './v.js']);
});

test('every import names a module that is there, and every name it asks for is one that module gives', () => {
  for (const m of list) for (const to of m.imports) assert.ok(existsSync(path.join(JS, to)), `${m.name} → ${to}`);
  assert.deepEqual(missingNames(list), []);
  const made = [
    { name: 'a.js', named: { 'b.js': ['x', 'y'], 'c.js': ['z'] }, exports: [], all: [] },
    { name: 'b.js', named: {}, exports: ['x'], all: ['d.js'] },
    { name: 'c.js', named: {}, exports: [], all: [] },
    { name: 'd.js', named: {}, exports: ['y'], all: [] },
  ];
  assert.deepEqual(missingNames(made), [{ from: 'a.js', to: 'c.js', name: 'z' }]);
});

test('no module but the publisher touches the published SV object', () => {
  for (const m of list) {
    if (m.name === 'publish.js') continue;
    const code = readFileSync(path.join(JS, m.name), 'utf8').replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, '');
    assert.doesNotMatch(code, /(?<![\w$.])SV\b|\.SV\b/, m.name);
  }
});

test('the README draws the wings as tools/tree does', () => {
  const drawn = execFileSync(path.join(JS, '../../tools/tree'), ['--wings'], { encoding: 'utf8' }).trim().split('\n');
  const readme = readFileSync(path.join(JS, '../../README.md'), 'utf8');
  for (const line of drawn) assert.ok(readme.includes(`  ${line}\n`), line);
});
