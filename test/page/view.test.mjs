// The frame renderer in headless Chromium, on the harness page (test/harness/view.html, whose
// `drive` steps real games). Timers run on a fake clock and animation on the frame time
// passed in, so nothing here waits on the wall clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../lib/browser.mjs';

let session, page;
before(async () => {
  session = await openPage('test/harness/view.html');
  page = session.page;
  // A paused fake clock: the delayed rebake's timer runs only when a test advances it.
  await page.clock.install({ time: 1e12 });
  await page.clock.pauseAt(1e12 + 1000);
  // A small course of our own: it starts inside the view (so it has a lead-in under a head
  // bridge) and runs under one bamboo bridge; and a stand-in game record reading it.
  await page.evaluate(() => {
    const p = new SV.Path([[300, 300], [700, 300], [1000, 420], [1100, 600]], [[0.4, 0.5]]);
    window.fixLevel = { index: 7, name: 'Sông Cầu', theme: 'jade', shooter: [640, 560], glow: false, paths: [p] };
    window.standIn = (balls, shots) => ({
      chains: [{ path: p, balls }], shots: shots || [], lotus: null, state: 'play', danger: 0, blow: 0,
      fx: { slow: 0, back: 0, aim: 0 }, score: 0, target: 1000, spawning: true, endless: false, wave: 1,
      level: window.fixLevel, trace: () => null,
      shooter: { x: 640, y: 560, angle: -1.2, cool: 0, cur: 1, next: 2 },
    });
    window.ball = (s, extra) => Object.assign({ s, color: 2, id: Math.round(s * 10), spin: 0, grow: 1, power: null, ttl: 0 }, extra);
    window.bakes = 0;
    const bake = SV.bakeScene;
    SV.bakeScene = (...a) => { window.bakes++; return bake(...a); };
    window.px = (x, y) => Array.from(drive.view.g.getImageData(x, y, 1, 1).data.slice(0, 3));
  });
});
after(async () => {
  const errors = session.errors;
  await session.close();
  assert.deepEqual(errors, [], 'the page logged errors');
});

test('two equal resizes do nothing; a burst of resizes rebakes once, 120 ms after the last, and only when the margins grew', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view, out = {};
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    const b0 = bakes;
    v.resize(SV.W, 1, 0, 0);
    out.equalIdle = v.hen === null && bakes === b0;
    v.resize(SV.W, 1, 40, 0);
    v.resize(SV.W, 1, 80, 10);
    v.resize(SV.W, 1, 120, 20);
    out.size = [v.cv.width, v.cv.height];
    out.b0 = b0;
    out.start = bakes;
    return out;
  });
  assert.ok(r.equalIdle, 'an equal resize scheduled or baked something');
  assert.deepEqual(r.size, [1520, 760]);
  assert.equal(r.start, r.b0, 'nothing bakes during the burst');
  await page.clock.runFor(119);
  assert.equal(await page.evaluate(() => bakes), r.b0, 'baked before the size had settled for 120 ms');
  await page.clock.runFor(2);
  const grown = await page.evaluate(() => ({ bakes, mx: drive.view.scene.mx, my: drive.view.scene.my }));
  assert.deepEqual(grown, { bakes: r.b0 + 1, mx: 120, my: 20 });
  // Shrinking keeps the scene baked for the larger margins.
  const kept = await page.evaluate(() => { window.held = drive.view.scene; drive.view.resize(SV.W, 1, 30, 0); return drive.view.hen !== null; });
  assert.ok(kept, 'a changed size schedules the scene check');
  await page.clock.runFor(200);
  assert.deepEqual(await page.evaluate(() => [bakes, drive.view.scene === held]), [r.b0 + 1, true]);
});

test('grown margins show the theme edge colour around the old scene until the rebake', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view;
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    v.resize(SV.W, 1, 200, 0);
    v.shake = 0;
    v.draw(standIn([]), 0, null);
    const edge = v.scene.theme.edge;
    return { left: px(3, 360), right: px(v.cv.width - 3, 500), edge: [1, 3, 5].map((i) => parseInt(edge.slice(i, i + 2), 16)) };
  });
  assert.deepEqual(r.left, r.edge);
  assert.deepEqual(r.right, r.edge);
  await page.clock.runFor(130);
  assert.equal(await page.evaluate(() => drive.view.scene.mx), 200);
});

test('two scenes stay cached across levels and variants; a third evicts the one baked earliest, even if shown since', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view, lv = (i, glow) => Object.assign(SV.level(i), { glow });
    v.resize(SV.W, 1, 0, 0);
    v.scenes.clear();
    const b0 = bakes;
    v.setLevel(lv(0, false));
    v.setLevel(lv(0, true));
    v.setLevel(lv(0, false));
    v.setLevel(lv(0, true));
    const twoLevels = bakes - b0;
    v.setLevel(lv(0, false));
    v.setLevel(lv(1, false));
    const keys = [...v.scenes.keys()];
    v.setLevel(lv(0, true));
    const afterThird = bakes - b0;
    v.setLevel(lv(0, false));
    return { twoLevels, keys, afterThird, final: bakes - b0 };
  });
  assert.equal(r.twoLevels, 2, 'switching day and night rebaked');
  assert.deepEqual(r.keys, ['0d', '1']);
  assert.equal(r.afterThird, 3, 'the evicted night scene came back without a bake');
  assert.equal(r.final, 4);
});

test('lanterns: none drawn from more than 2R before the start; those under a bridge or the head bridge go below the bridges with no badge', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view;
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    const p = fixLevel.paths[0], lead = v.scene.lead.get(p), mid = 0.45 * p.len;
    const balls = [ball(-41), ball(-39, { power: 'aim', ttl: 9 }), ball(33.9), ball(34.1), ball(mid, { power: 'slow', ttl: 9 }), ball(mid + 0.06 * p.len, { power: 'bomb', ttl: 9 })];
    let badges = [];
    const icon = SV.drawPowerIcon;
    SV.drawPowerIcon = (g, kind) => badges.push(kind);
    v.draw(standIn(balls), 0, null);
    SV.drawPowerIcon = icon;
    return { lead, drawn: v.ents.slice(0, v.nEnt).map((e) => [Math.round(e.b.s * 10) / 10, e.under]), badges };
  });
  assert.ok(r.lead > 0, 'the fixture course should have a lead-in');
  assert.deepEqual(r.drawn, [[-39, true], [33.9, true], [34.1, false], [r.drawn[3][0], true], [r.drawn[4][0], false]]);
  assert.deepEqual(r.badges, ['bomb']);
});

test('a freshly inserted lantern slides from its impact point into place, fastest at first', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view, p = fixLevel.paths[0], at = p.at(200);
    const pos = (grow) => { v.draw(standIn([ball(200, { grow, fx: at.x, fy: at.y - 40 })]), 0, null); return v.ents[0].y - at.y; };
    return [0, 0.5, 1].map(pos);
  });
  assert.deepEqual(r.map((d) => Math.round(d * 100) / 100), [-40, -10, 0]);
});

test('a missed shot flies on until 60 units beyond the view; a shot that hit a lantern leaves no stray', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view;
    v.resize(SV.W, 1, 100, 0);
    v.setLevel(fixLevel);
    const miss = { x: 1320, y: 300, vx: 980, vy: 0, color: 3, roll: 0, dead: false };
    const hit = { x: 600, y: 300, vx: 980, vy: 0, color: 4, roll: 0, dead: false };
    v.draw(standIn([], [miss, hit]), 1 / 60, null);
    miss.x = 1331; miss.dead = true; hit.dead = true;
    v.draw(standIn([], []), 1 / 60, null);
    const made = v.stray.map((s) => s.color);
    let last = 0, frames = 0;
    while (v.stray.length && frames < 100) { last = v.stray[0].x; v.draw(standIn([]), 1 / 100, null); frames++; }
    return { made, last, gone: v.stray.length === 0 };
  });
  assert.deepEqual(r.made, [3]);
  assert.ok(r.gone);
  assert.ok(r.last > 1440 - 10 && r.last <= 1440, `last seen at ${r.last}`);
});

test('without a heads-up record there is no heads-up row and no mouse ring, but the aim guide is drawn', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view;
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    v.shake = 0;
    const g = standIn([]), mouse = { x: 900, y: 420 };
    const s = g.shooter, dot = [Math.round(s.x + 86 * Math.cos(s.angle)), Math.round(s.y + 86 * Math.sin(s.angle))];
    g.state = 'won';
    v.draw(g, 0, null);
    const bare = [px(640, 24), px(mouse.x + 9, mouse.y), px(...dot)];
    g.state = 'play';
    v.draw(g, 0, null);
    const attract = [px(640, 24), px(mouse.x + 9, mouse.y), px(...dot)];
    v.draw(g, 0, { lives: 3, banked: 0, waveFrom: 0, mouse });
    const played = [px(640, 24), px(mouse.x + 9, mouse.y), px(...dot)];
    return { bare, attract, played };
  });
  assert.deepEqual(r.attract.slice(0, 2), r.bare.slice(0, 2), 'the attract frame drew a heads-up row or a mouse ring');
  assert.notDeepEqual(r.attract[2], r.bare[2], 'no aim guide in the attract game');
  assert.notDeepEqual(r.played[0], r.attract[0], 'no tube in the played game');
  assert.notDeepEqual(r.played[1], r.attract[1], 'no mouse ring in the played game');
});

test('with dt 0 nothing moves: the frame repeats exactly and recoil, shake and flash stand still', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view;
    v.resize(640, 1, 0, 0);
    drive.start({ level: 13, glow: true, seed: 3, sky: 2 });
    drive.fast((g) => g.state === 'play' && g.time > 9, 40);
    drive.frames(1, 30);
    v.event('pop', { x: 500, y: 300, pops: [{ x: 500, y: 300, color: 1 }, { x: 520, y: 300, color: 1 }, { x: 540, y: 300, color: 1 }], pts: 30, lvl: 0, notes: [] });
    v.event('power', { power: 'slow', x: 700, y: 300 });
    drive.frames(0.3, 30);
    v.kick = 0.5; v.flash = 0.2; v.shake = 3;
    const clocks = [v.t, v.weather.t];
    v.draw(drive.game, 0, drive.hud);
    v.draw(drive.game, 0, drive.hud);
    const held = [v.kick, v.flash, v.shake, v.t, v.weather.t];
    // The shake offset is drawn anew every frame, so compare frames without it.
    v.shake = 0;
    v.draw(drive.game, 0, drive.hud);
    const a = v.cv.toDataURL();
    v.draw(drive.game, 0, drive.hud);
    return { alive: [v.texts.length, v.parts.length, v.weather.drops.length], clocks, held, same: a === v.cv.toDataURL() };
  });
  assert.ok(r.alive.every((n) => n > 0), 'the fixture should have texts, sparks and rain alive');
  assert.deepEqual(r.held, [0.5, 0.2, 3, ...r.clocks]);
  assert.ok(r.same, 'two frames with dt 0 differ');
});

test('pops and fireworks shake the screen by the rule of the table', async () => {
  const cases = [
    { pops: 3, lvl: 0, before: 0, want: 1.5 },
    { pops: 3, lvl: 3, before: 0, want: 7 },
    { pops: 14, lvl: 0, before: 0, want: 7 },
    { pops: 3, lvl: 0, before: 5, want: 5 },
    { blast: true, before: 2, want: 11 },
  ];
  const got = await page.evaluate((cases) => cases.map((c) => {
    const v = drive.view;
    v.shake = c.before;
    if (c.blast) v.event('blast', { x: 300, y: 300, r: 105 });
    else {
      const pops = Array.from({ length: c.pops }, (_, i) => ({ x: 300 + 10 * i, y: 300, color: 0 }));
      v.event('pop', { x: 300, y: 300, pops, pts: 10 * c.pops, lvl: c.lvl, notes: [] });
    }
    return v.shake;
  }), cases);
  assert.deepEqual(got, cases.map((c) => c.want));
});

test('floating texts: the points size tops out at 40 (48 compact) and texts are kept inside the board', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view, pop = (pts) => ({ x: 640, y: 300, pops: [{ x: 640, y: 300, color: 2 }], pts, lvl: 0, notes: [] });
    const size = (pts, small) => { v.small = small; v.texts.length = 0; v.event('pop', pop(pts)); return v.texts[0].size; };
    const sizes = [size(30, false), size(396, false), size(2000, false), size(396, true)];
    v.small = false;
    v.texts.length = 0;
    v.say(5, 10, 'Giông kéo tới!', '#fff', 30);
    v.say(1279, 700, 'Giông kéo tới!', '#fff', 30);
    v.g.font = v.texts[0].font;
    const m = 0.55 * v.g.measureText('Giông kéo tới!').width + 12;
    return { sizes, a: v.texts[0], b: v.texts[1], m, W: SV.W };
  });
  assert.deepEqual(r.sizes.map((s) => Math.round(s * 1000) / 1000), [23.364, 40, 40, 48]);
  assert.deepEqual([r.a.x, r.a.y], [r.m, 90]);
  assert.deepEqual([r.b.x, r.b.y], [r.W - r.m, 690]);
});

test('sparks are capped at 700, dropping the oldest first', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view;
    v.parts.length = 0;
    v.burst(0, 0, 'old', 600);
    v.burst(0, 0, 'new', 300);
    return { n: v.parts.length, old: v.parts.filter((p) => p.c === 'old').length, firstNew: v.parts.findIndex((p) => p.c === 'new') };
  });
  assert.deepEqual(r, { n: 700, old: 400, firstNew: 400 });
});

test('the heads-up tube refills for every endless wave while the score keeps counting', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view, g = standIn([]), hud = { lives: 1, banked: 0, waveFrom: 0, mouse: null };
    v.setLevel(fixLevel);
    g.endless = true; g.target = 1800; g.score = 1700;
    for (let i = 0; i < 120; i++) v.draw(g, 1 / 60, hud);
    const full = v.meter;
    g.score = 1850; g.target = 1800 + 1500 + 700; hud.waveFrom = 1850; g.wave = 2;
    for (let i = 0; i < 120; i++) v.draw(g, 1 / 60, hud);
    const empty = v.meter, shown = Math.round(v.shownScore);
    // A wave that begins exactly at the next target leaves nothing to fill.
    g.score = 4000; g.target = 4000; hud.waveFrom = 4000;
    for (let i = 0; i < 120; i++) v.draw(g, 1 / 60, hud);
    return { full, empty, shown, level: v.meter };
  });
  assert.ok(r.full > 0.93, `tube at ${r.full}`);
  assert.ok(r.empty < 0.01, `tube at ${r.empty} after the wave`);
  assert.equal(r.shown, 1850);
  assert.ok(r.level > 0.99, `tube at ${r.level} when the wave began at its target`);
});

test('the heads-up title stops short of the tube: a long one shrinks or is cut, one that fits is drawn as before, and it is measured only when it changes', async () => {
  const r = await page.evaluate(() => {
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
  const r = await page.evaluate(() => {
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
    const shot = (lang) => { SV.lang = lang; v.draw(g, 0, hud); return { ...drawn }; };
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

test('the firefly guide marches dots out to what the shot would hit, or to 1194 units when nothing is in the way', async () => {
  const cases = [
    { t: 0, hit: null, first: 78, last: 1176 },
    { t: 0.25, hit: null, first: 93, last: 1191 },
    { t: 0, hit: 300, first: 78, last: 276 },
  ];
  const got = await page.evaluate((cases) => cases.map((c) => {
    const v = drive.view, g = standIn([]), s = g.shooter;
    v.setLevel(fixLevel);
    v.t = c.t;
    g.fx.aim = 5;
    s.angle = 0;
    g.trace = () => (c.hit === null ? null : { t: c.hit, x: s.x + c.hit, y: s.y });
    const dots = [], arc = v.g.arc;
    v.g.arc = function (x, y, r, ...rest) { if (Math.abs(r - 2.6) < 1e-9) dots.push(x - s.x); return arc.call(this, x, y, r, ...rest); };
    v.draw(g, 0, null);
    v.g.arc = arc;
    return { first: Math.round(dots[0]), last: Math.round(dots.at(-1)) };
  }), cases);
  assert.deepEqual(got, cases.map((c) => ({ first: c.first, last: c.last })));
});

test('fireflies glow only while their sine is positive', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view, glows = [], glow = SV.drawGlow;
    v.t = 0;
    v.flies = [-1.2, -0.3, 0.4, Math.PI / 2].map((p) => ({ x: 300, y: 300, a: 0, p }));
    SV.drawGlow = (g, x, y, c, r, a) => glows.push(Math.round(a * 1000) / 1000);
    v.fireflies(0);
    SV.drawGlow = glow;
    return glows;
  });
  assert.deepEqual(r, [Math.round(900 * Math.sin(0.4) ** 2) / 1000, 0.9]);
});

test('at night the merged halos, the flames and the whole-pixel light stamps give the light of the plain rule', async () => {
  const r = await page.evaluate(() => {
    const v = drive.view, p = fixLevel.paths[0];
    fixLevel.glow = true;
    v.resize(SV.W, 1, 40, 20);
    v.setLevel(fixLevel);
    fixLevel.glow = false;
    v.shake = 0;
    v.flies = [];
    const balls = [];
    for (let s = 60; s < p.len - 40; s += 40) balls.push(ball(s + 0.37, { color: Math.round(s / 40) % 6, id: s }));
    const g = standIn(balls);
    const grab = () => v.g.getImageData(0, 0, v.cv.width, v.cv.height).data;
    v.draw(g, 0, null);
    const merged = grab(), lm = v.lg.getImageData(0, 0, v.lm.width, v.lm.height).data;
    // The plain rule: both halos one after the other and every flame, straight from the
    // art's stamps, and every light stamp resampled in place.
    const lit = () => v.ents.slice(0, v.nEnt).filter((e) => !e.under);
    v.nightHalo = (L) => {
      v.g.globalCompositeOperation = 'lighter';
      for (const e of lit()) SV.drawGlow(v.g, e.x, e.y, e.b.color, 124, 0.3 * L);
      for (const e of lit()) SV.drawGlow(v.g, e.x, e.y, e.b.color, 62, 0.85 * L);
      v.g.globalCompositeOperation = 'source-over';
    };
    v.flames = (L) => {
      v.g.globalCompositeOperation = 'lighter';
      for (const e of lit()) SV.drawCore(v.g, e.x, e.y, e.b.color, 20, (0.62 + 0.1 * Math.sin(5 * v.t + 1.7 * e.b.id)) * L);
      v.g.globalCompositeOperation = 'source-over';
    };
    v.draw(g, 0, null);
    delete v.nightHalo;
    delete v.flames;
    const plain = grab();
    const sc = v.scene, ref = SV.makeCanvas(v.lm.width, v.lm.height), x = ref.getContext('2d'), L = v.weather.lamp;
    x.drawImage(sc.night.light, 0, 0);
    x.globalCompositeOperation = 'lighter';
    x.setTransform(0.25, 0, 0, 0.25, 0.25 * sc.mx, 0.25 * sc.my);
    for (let i = 0; i < v.nEnt; i++) { const e = v.ents[i]; SV.drawLight(x, e.x, e.y, e.b.color, 165, (e.under ? 0.35 : 0.62) * L); }
    const s = g.shooter;
    SV.drawLight(x, s.x + 46 * Math.cos(s.angle), s.y + 46 * Math.sin(s.angle), s.cur, 190, 0.85);
    SV.drawLight(x, s.x, s.y, SV.LAMP, 105, 0.55);
    SV.drawLight(x, p.end.x, p.end.y, 3, 95, 0.55);
    const want = x.getImageData(0, 0, ref.width, ref.height).data;
    const diff = (a, b) => {
      let max = 0, sum = 0;
      for (let i = 0; i < a.length; i += 4) for (let j = 0; j < 3; j++) { const d = Math.abs(a[i + j] - b[i + j]); max = Math.max(max, d); sum += d; }
      return { max, mean: sum / (0.75 * a.length) };
    };
    return { lanterns: v.nEnt, halo: diff(merged, plain), light: diff(lm, want) };
  });
  assert.ok(r.lanterns > 10);
  assert.ok(r.halo.max <= 5 && r.halo.mean < 0.2, `halos differ: ${JSON.stringify(r.halo)}`);
  assert.ok(r.light.max <= 12 && r.light.mean < 0.6, `light map differs: ${JSON.stringify(r.light)}`);
});
