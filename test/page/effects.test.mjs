// The effects in headless Chromium: what the game's events set off (shake, sparks, floating
// texts), on the renderer's page (test/lib/view-page.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { viewPage } from '../lib/view-page.mjs';

const site = viewPage();

test('pops and fireworks shake the screen by the rule of the table', async () => {
  const cases = [
    { pops: 3, lvl: 0, before: 0, want: 1.5 },
    { pops: 3, lvl: 3, before: 0, want: 7 },
    { pops: 14, lvl: 0, before: 0, want: 7 },
    { pops: 3, lvl: 0, before: 5, want: 5 },
    { blast: true, before: 2, want: 11 },
  ];
  const got = await site.page.evaluate((cases) => cases.map((c) => {
    const v = drive.view;
    v.effects.shake = c.before;
    if (c.blast) v.event('blast', { x: 300, y: 300, r: 105 });
    else {
      const pops = Array.from({ length: c.pops }, (_, i) => ({ x: 300 + 10 * i, y: 300, color: 0 }));
      v.event('pop', { x: 300, y: 300, pops, pts: 10 * c.pops, lvl: c.lvl, notes: [] });
    }
    return v.effects.shake;
  }), cases);
  assert.deepEqual(got, cases.map((c) => c.want));
});

test('floating texts: the points size tops out at 40 (48 compact) and texts are kept inside the board', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, pop = (pts) => ({ x: 640, y: 300, pops: [{ x: 640, y: 300, color: 2 }], pts, lvl: 0, notes: [] });
    const size = (pts, small) => { v.small = small; v.effects.texts.length = 0; v.event('pop', pop(pts)); return v.effects.texts[0].size; };
    const sizes = [size(30, false), size(396, false), size(2000, false), size(396, true)];
    v.small = false;
    v.effects.texts.length = 0;
    v.say(5, 10, 'Giông kéo tới!', '#fff', 30);
    v.say(1279, 700, 'Giông kéo tới!', '#fff', 30);
    v.g.font = v.effects.texts[0].font;
    const m = 0.55 * v.g.measureText('Giông kéo tới!').width + 12;
    return { sizes, a: v.effects.texts[0], b: v.effects.texts[1], m, W: SV.W };
  });
  assert.deepEqual(r.sizes.map((s) => Math.round(s * 1000) / 1000), [23.364, 40, 40, 48]);
  assert.deepEqual([r.a.x, r.a.y], [r.m, 90]);
  assert.deepEqual([r.b.x, r.b.y], [r.W - r.m, 690]);
});

test('sparks are capped at 700, dropping the oldest first', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view;
    v.effects.parts.length = 0;
    v.effects.burst(0, 0, 'old', 600);
    v.effects.burst(0, 0, 'new', 300);
    return { n: v.effects.parts.length, old: v.effects.parts.filter((p) => p.c === 'old').length, firstNew: v.effects.parts.findIndex((p) => p.c === 'new') };
  });
  assert.deepEqual(r, { n: 700, old: 400, firstNew: 400 });
});
