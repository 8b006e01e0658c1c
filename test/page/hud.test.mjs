// The heads-up row in headless Chromium: the tube, the score and the title, drawn by the
// renderer on its page (test/lib/view-page.mjs) from stand-in games.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { viewPage } from '../lib/view-page.mjs';

const site = viewPage();

test('the heads-up tube refills for every endless wave while the score keeps counting', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, g = standIn([]), hud = { lives: 1, banked: 0, waveFrom: 0, mouse: null };
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    g.endless = true; g.target = 1800; g.score = 1700;
    for (let i = 0; i < 120; i++) v.draw(g, 1 / 60, hud);
    const full = v.hud.meter;
    g.score = 1850; g.target = 1800 + 1500 + 700; hud.waveFrom = 1850; g.wave = 2;
    for (let i = 0; i < 120; i++) v.draw(g, 1 / 60, hud);
    const empty = v.hud.meter, shown = Math.round(v.hud.easedScore);
    // A wave that begins exactly at the next target leaves nothing to fill.
    g.score = 4000; g.target = 4000; hud.waveFrom = 4000;
    for (let i = 0; i < 120; i++) v.draw(g, 1 / 60, hud);
    return { full, empty, shown, level: v.hud.meter };
  });
  assert.ok(r.full > 0.93, `tube at ${r.full}`);
  assert.ok(r.empty < 0.01, `tube at ${r.empty} after the wave`);
  assert.equal(r.shown, 1850);
  assert.ok(r.level > 0.99, `tube at ${r.level} when the wave began at its target`);
});

test('the heads-up title stops short of the tube: a long one shrinks or is cut, one that fits is drawn as before, and it is measured only when it changes', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, g0 = v.g, out = {};
    v.resize(SV.W, 1, 0, 0);
    const level = Object.assign({}, fixLevel, { name: 'Sông Vàm Cỏ Đông' });
    v.setLevel(level);
    // The title is the text drawn in its colour; its font and width are read at the call.
    let title = null, measured = 0;
    const fill = g0.fillText, measure = g0.measureText;
    g0.fillText = function (s, x, y) {
      if (this.fillStyle === '#f6e7c6') title = { s, x, font: this.font, w: measure.call(this, s).width };
      return fill.apply(this, arguments);
    };
    g0.measureText = function () { measured++; return measure.apply(this, arguments); };
    const shot = (small, endless, wave, lives) => {
      const g = standIn([]);
      Object.assign(g, { endless, wave, level });
      v.small = small;
      v.draw(g, 1 / 60, { lives, banked: 0, waveFrom: 0, mouse: null });
      return title;
    };
    out.plain = shot(false, false, 1, 3);
    out.phone = shot(true, true, 12, 3);
    measured = 0;
    for (let i = 0; i < 5; i++) shot(true, true, 12, 3);
    out.again = measured;
    out.desk = shot(false, true, 10, 6);
    out.crowded = shot(true, true, 12, 9);
    out.next = shot(true, true, 13, 3);
    g0.fillText = fill;
    g0.measureText = measure;
    v.small = false;
    return out;
  });
  assert.deepEqual([r.plain.s, r.plain.x, r.plain.font.slice(0, 7)], ['8. Sông Vàm Cỏ Đông', 118, '600 17p'], 'a title that fits changed');
  assert.equal(r.phone.s, 'Con nước 12 · Sông Vàm Cỏ Đông');
  for (const t of [r.phone, r.desk, r.crowded, r.next]) {
    assert.ok(t.x + t.w <= 430, `"${t.s}" in ${t.font} ends at ${t.x + t.w}, over the tube at 436`);
    assert.ok(parseFloat(t.font.slice(4)) >= 11, `"${t.s}" shrank to ${t.font}`);
  }
  assert.ok(parseFloat(r.phone.font.slice(4)) > 14, `the phone's title shrank more than it needed: ${r.phone.font}`);
  assert.equal(r.desk.x, 193);
  assert.match(r.crowded.s, /^Con nước 12 · S.*…$/, 'nine lives leave room for the title only when cut');
  assert.equal(r.again, 0, 'the unchanged title was measured again');
  assert.equal(r.next.s, 'Con nước 13 · Sông Vàm Cỏ Đông');
});

test('the heads-up title and score are written anew when the language changes mid-level', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, g0 = v.g, drawn = {};
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    const fill = g0.fillText;
    g0.fillText = function (s) {
      if (this.fillStyle === '#f6e7c6') drawn.title = s;
      if (this.fillStyle === '#ffe3a0') drawn.score = s;
      return fill.apply(this, arguments);
    };
    const g = Object.assign(standIn([]), { endless: true, wave: 3 }), hud = { lives: 3, banked: 12345, waveFrom: 0, mouse: null };
    const shot = (lang) => { SV.setLang(lang); v.draw(g, 0, hud); return { ...drawn }; };
    const out = [shot('vi'), shot('en'), shot('vi')];
    g0.fillText = fill;
    return out;
  });
  assert.deepEqual(r, [
    { title: 'Con nước 3 · Sông Cầu', score: '12.345' },
    { title: 'Wave 3 · Bamboo Bridge', score: '12,345' },
    { title: 'Con nước 3 · Sông Cầu', score: '12.345' },
  ]);
});
