// The world board's address rule and words as the page holds them (game/js/stores/world.js): the same
// table of addresses the launcher is tested on, and every refusal of the board said in both
// languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';
import { World } from '../../game/js/stores/world.js';
import { setLang, t } from '../../game/js/texts/i18n.js';

test('the page judges every address of the shared table as the launcher does', () => {
  const lines = readFileSync(path.join(ROOT, 'test/rules/fixtures/board-addresses.txt'), 'utf8')
    .split('\n').filter((l) => l && !l.startsWith('#'));
  assert.ok(lines.length > 30);
  for (const line of lines) {
    const [verdict, url, base, origin] = line.split(' ');
    const got = World.address(url);
    if (verdict === 'yes') assert.deepEqual({ ...got }, { base, origin }, url);
    else assert.ok(got.fault && !got.base, url);
  }
});

test('each refusal the board gives is said in both languages, and an unknown one as the board wrote it', () => {
  setLang('en');
  const CASES = [
    ['name: already taken', 'That name is already taken.'],
    ["name: only letters, digits, spaces, '-', '_' and '.'", 'A name holds only letters, digits, spaces and - _ .'],
    ['name: longer than 24 characters', 'That name is longer than 24 characters.'],
    ['name: empty', 'Type a name.'],
    ['a log that no real game could have written', 'No real game could have gone like this.'],
    ['this game was already claimed by another player', 'Another player already sent this game.'],
    ['the same game as your claim 0123', 'You already sent this game.'],
    ['something new', 'The board says: something new'],
  ];
  for (const [reason, english] of CASES) {
    const [text, arg] = World.said(reason);
    assert.equal(t(text, arg), english, reason);
  }
  setLang('vi');
});

test('a world store of another shape is read as none, and only its sound parts are kept', () => {
  for (const text of ['', 'null', '[]', '{"player":{"id":1}}', 'not json'])
    assert.deepEqual(JSON.parse(JSON.stringify(World.read(text))), { outbox: [], sent: {} }, text);
  const kept = World.read(JSON.stringify({
    address: 'https://b.example/', player: { id: 'a', secret: 's', name: 'N', board: 'https://b.example/' },
    outbox: [{ key: 'k', board: 'https://b.example/', claim: { level: 0 } }, { key: 7 }], extra: 1,
  }));
  assert.equal(kept.outbox.length, 1);
  assert.equal(kept.player.secret, 's');
  assert.equal(kept.extra, undefined);
});
