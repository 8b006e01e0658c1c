// The frame renderer in headless Chromium: its size and scene cache, the lanterns, strays,
// aim guide and fireflies it draws itself, and the frame as a whole. The page and its
// fixtures are test/lib/view-page.mjs; animation runs on the frame time passed in, so
// nothing here waits on the wall clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { viewPage } from '../lib/view-page.mjs';

const site = viewPage();

test('two equal resizes do nothing; a burst of resizes rebakes once, 120 ms after the last, and only when the margins grew', async () => {
  const r = await site.page.evaluate(() => {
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
  await site.page.clock.runFor(119);
  assert.equal(await site.page.evaluate(() => bakes), r.b0, 'baked before the size had settled for 120 ms');
  await site.page.clock.runFor(2);
  const grown = await site.page.evaluate(() => ({ bakes, mx: drive.view.scene.mx, my: drive.view.scene.my }));
  assert.deepEqual(grown, { bakes: r.b0 + 1, mx: 120, my: 20 });
  // Shrinking keeps the scene baked for the larger margins.
  const kept = await site.page.evaluate(() => { window.held = drive.view.scene; drive.view.resize(SV.W, 1, 30, 0); return drive.view.hen !== null; });
  assert.ok(kept, 'a changed size schedules the scene check');
  await site.page.clock.runFor(200);
  assert.deepEqual(await site.page.evaluate(() => [bakes, drive.view.scene === held]), [r.b0 + 1, true]);
});

test('grown margins show the theme edge colour around the old scene until the rebake', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view;
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    v.resize(SV.W, 1, 200, 0);
    v.effects.shake = 0;
    v.draw(standIn([]), 0, null);
    const edge = v.scene.theme.edge;
    return { left: px(3, 360), right: px(v.cv.width - 3, 500), edge: [1, 3, 5].map((i) => parseInt(edge.slice(i, i + 2), 16)) };
  });
  assert.deepEqual(r.left, r.edge);
  assert.deepEqual(r.right, r.edge);
  await site.page.clock.runFor(130);
  assert.equal(await site.page.evaluate(() => drive.view.scene.mx), 200);
});

test('two scenes stay cached across levels and variants; a third evicts the one baked earliest, even if shown since', async () => {
  const r = await site.page.evaluate(() => {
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

test('a scene baked ahead in slices is the one a level start then shows, pixel for pixel, with no bake at the start', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, lv = (i, glow) => Object.assign(SV.level(i), { glow });
    v.resize(1280, 1, 20, 10);
    v.scenes.clear();
    v.setLevel(lv(2, false));
    const b0 = bakes;
    v.prepare(lv(3, true));
    let slices = 0;
    while (!v.jobs[0].scene) { v.ahead(0); slices++; }
    const ready = v.jobs[0].scene;
    v.setLevel(lv(4, false)); // another level started first: baked there and then
    const other = bakes - b0;
    v.setLevel(lv(3, true));
    const shown = v.scene, atStart = bakes - b0 - other;
    const direct = SV.bakeScene(lv(3, true), 1, 20, 10);
    const px = (c) => Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
    return {
      slices, other, atStart, kept: shown === ready, job: v.jobs[0],
      base: same(px(shown.base), px(direct.base)), light: same(px(shown.night.light), px(direct.night.light)),
    };
  });
  assert.ok(r.slices > 5, `${r.slices} slices`);
  assert.equal(r.other, 1);
  assert.equal(r.atStart, 0, 'the start baked again');
  assert.ok(r.kept && r.job === null);
  assert.ok(r.base && r.light, 'the sliced bake drew other pixels');
});

test('a patient level start bakes its scene over the next frames, drawing nothing until then, and shows the same scene as a bake in one go', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, lv = (i, glow) => Object.assign(SV.level(i), { glow });
    const all = () => Array.from(v.g.getImageData(0, 0, v.cv.width, v.cv.height).data);
    const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
    v.resize(1280, 1, 20, 10);
    v.scenes.clear();
    v.setLevel(lv(5, false));
    v.effects.shake = 0;
    v.draw(standIn([]), 0, null);
    const before = all(), b0 = bakes, old = v.scene;
    v.setLevel(lv(6, true), true);
    const out = { waiting: v.waiting, kept: v.scene === old, frames: 0, still: true };
    // The page's clock stands still here: each reading of it moves on 5 ms instead.
    const now = performance.now;
    let t = now.call(performance);
    performance.now = () => (t += 5);
    while (v.waiting && out.frames < 100) {
      v.draw(standIn([]), 0.016, null);
      out.frames++;
      if (v.waiting && !same(all(), before)) out.still = false;
    }
    performance.now = now;
    const direct = SV.bakeScene(lv(6, true), 1, 20, 10);
    const pixels = (c) => Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    out.bakes = bakes - b0;
    out.base = same(pixels(v.scene.base), pixels(direct.base));
    out.night = !!v.scene.night;
    // A level already cached starts at once, patient or not.
    v.setLevel(lv(5, false), true);
    out.cachedAtOnce = !v.waiting && v.scene === old;
    return out;
  });
  assert.ok(r.waiting && r.kept, 'the start waited on its scene, the old one kept meanwhile');
  assert.ok(r.frames > 1 && r.frames < 100, `${r.frames} frames`);
  assert.ok(r.still, 'a frame was drawn before the scene was ready');
  assert.equal(r.bakes, 0, 'the scene was baked in one go');
  assert.ok(r.base && r.night, 'the sliced bake drew other pixels');
  assert.ok(r.cachedAtOnce);
});

test('lanterns: none drawn from more than 2R before the start; those under a bridge or the head bridge go below the bridges with no badge', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view;
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    const p = fixLevel.paths[0], lead = v.scene.lead.get(p), mid = 0.45 * p.len;
    const balls = [ball(-41), ball(-39, { power: 'aim', ttl: 9 }), ball(33.9), ball(34.1), ball(mid, { power: 'slow', ttl: 9 }), ball(mid + 0.06 * p.len, { power: 'bomb', ttl: 9 })];
    // Each badge is known by the ink its glyph is stroked in, learnt by drawing each power once.
    const inks = [], ink = {}, stroke = CanvasRenderingContext2D.prototype.stroke;
    CanvasRenderingContext2D.prototype.stroke = function () { inks.push(this.strokeStyle); return stroke.apply(this, arguments); };
    const scratch = SV.makeCanvas(40, 40).getContext('2d');
    for (const kind of SV.POWERS) { inks.length = 0; SV.drawPowerIcon(scratch, kind, 20, 20, 0); ink[inks[inks.length - 1]] = kind; }
    inks.length = 0;
    v.draw(standIn(balls), 0, null);
    CanvasRenderingContext2D.prototype.stroke = stroke;
    const badges = inks.filter((s) => Object.hasOwn(ink, s)).map((s) => ink[s]);
    return { lead, drawn: v.ents.slice(0, v.nEnt).map((e) => [Math.round(e.b.s * 10) / 10, e.under]), badges };
  });
  assert.ok(r.lead > 0, 'the fixture course should have a lead-in');
  assert.deepEqual(r.drawn, [[-39, true], [33.9, true], [34.1, false], [r.drawn[3][0], true], [r.drawn[4][0], false]]);
  assert.deepEqual(r.badges, ['bomb']);
});

test('a freshly inserted lantern slides from its impact point into place, fastest at first', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, p = fixLevel.paths[0], at = p.at(200);
    const pos = (grow) => { v.draw(standIn([ball(200, { grow, fx: at.x, fy: at.y - 40 })]), 0, null); return v.ents[0].y - at.y; };
    return [0, 0.5, 1].map(pos);
  });
  assert.deepEqual(r.map((d) => Math.round(d * 100) / 100), [-40, -10, 0]);
});

test('a missed shot flies on until 60 units beyond the view; a shot that hit a lantern leaves no stray', async () => {
  const r = await site.page.evaluate(() => {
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
  const r = await site.page.evaluate(() => {
    const v = drive.view;
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    v.effects.shake = 0;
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
  const r = await site.page.evaluate(() => {
    const v = drive.view;
    v.resize(640, 1, 0, 0);
    drive.start({ level: 13, glow: true, seed: 3, sky: 2 });
    drive.fast((g) => g.state === 'play' && g.time > 9, 40);
    drive.frames(1, 30);
    v.event('pop', { x: 500, y: 300, pops: [{ x: 500, y: 300, color: 1 }, { x: 520, y: 300, color: 1 }, { x: 540, y: 300, color: 1 }], pts: 30, lvl: 0, notes: [] });
    v.event('power', { power: 'slow', x: 700, y: 300 });
    drive.frames(0.3, 30);
    v.effects.kick = 0.5; v.effects.flash = 0.2; v.effects.shake = 3;
    const clocks = [v.t, v.weather.t];
    v.draw(drive.game, 0, drive.hud);
    v.draw(drive.game, 0, drive.hud);
    const held = [v.effects.kick, v.effects.flash, v.effects.shake, v.t, v.weather.t];
    // The shake offset is drawn anew every frame, so compare frames without it.
    v.effects.shake = 0;
    v.draw(drive.game, 0, drive.hud);
    const a = v.cv.toDataURL();
    v.draw(drive.game, 0, drive.hud);
    return { alive: [v.effects.texts.length, v.effects.parts.length, v.weather.drops.length], clocks, held, same: a === v.cv.toDataURL() };
  });
  assert.ok(r.alive.every((n) => n > 0), 'the fixture should have texts, sparks and rain alive');
  assert.deepEqual(r.held, [0.5, 0.2, 3, ...r.clocks]);
  assert.ok(r.same, 'two frames with dt 0 differ');
});

test('the firefly guide marches dots out to what the shot would hit, or to 1194 units when nothing is in the way', async () => {
  const cases = [
    { t: 0, hit: null, first: 78, last: 1176 },
    { t: 0.25, hit: null, first: 93, last: 1191 },
    { t: 0, hit: 300, first: 78, last: 276 },
  ];
  const got = await site.page.evaluate((cases) => cases.map((c) => {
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
  const r = await site.page.evaluate(() => {
    // Each glow is a stamp copied at its strength.
    const v = drive.view, glows = [], g = v.g, copy = g.drawImage;
    v.t = 0;
    v.flies = [-1.2, -0.3, 0.4, Math.PI / 2].map((p) => ({ x: 300, y: 300, a: 0, p }));
    g.drawImage = function () { glows.push(Math.round(this.globalAlpha * 1000) / 1000); return copy.apply(this, arguments); };
    v.fireflies(0);
    delete g.drawImage;
    return glows;
  });
  assert.deepEqual(r, [Math.round(900 * Math.sin(0.4) ** 2) / 1000, 0.9]);
});

test('the long aim guide runs to where the rules\' ray test says the shot first touches, rings it there, and leaves the game as it was', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view;
    v.resize(640, 1, 0, 0);
    const play = (long) => {
      v.aimLong = long;
      const g = drive.start({ level: 4, glow: false, seed: 11 });
      drive.fast((g) => g.state === 'play' && g.time > 6, 30);
      drive.frames(4, 30);
      return g;
    };
    const plain = play(false), plainEnd = [plain.score, plain.shots.length, plain.time, plain.chains[0].balls.map((b) => b.s).join()];
    const g = play(true), end = [g.score, g.shots.length, g.time, g.chains[0].balls.map((b) => b.s).join()];
    const out = [];
    // Aims at three lanterns on the water, and once straight away from the river, with no
    // firefly about.
    g.fx.aim = 0;
    const sh = g.shooter, balls = g.chains[0].balls.filter((b) => b.s > 100);
    const angles = [0, 0.4, 0.8].map((f) => {
      const p = g.chains[0].path.at(balls[Math.floor(f * (balls.length - 1))].s);
      return Math.atan2(p.y - sh.y, p.x - sh.x);
    });
    for (const angle of [...angles, Math.PI / 2]) {
      g.shooter.angle = angle;
      const dots = [], rings = [], arc = v.g.arc;
      v.g.arc = function (x, y, r, ...rest) {
        if (Math.abs(r - 3.2) < 1e-9) dots.push([x, y]);
        if (Math.abs(r - SV.R) < 1e-9) rings.push([x, y]);
        return arc.call(this, x, y, r, ...rest);
      };
      v.draw(g, 0, drive.hud);
      v.g.arc = arc;
      const hit = g.trace(angle);
      out.push({ hit: hit && [hit.x, hit.y, hit.t], ring: rings[0] || null, last: dots.at(-1), n: dots.length });
    }
    v.aimLong = false;
    return { out, state: g.state, same: JSON.stringify(plainEnd) === JSON.stringify(end), sh: [g.shooter.x, g.shooter.y] };
  });
  assert.ok(r.same, 'drawing the long guide changed the game');
  assert.ok(r.out.some((o) => o.hit), 'some angle should hit a lantern');
  for (const o of r.out) {
    if (!o.hit) { assert.ok(o.n > 40, 'a shot into open water shows dots to the edge'); continue; }
    assert.deepEqual(o.ring, o.hit.slice(0, 2), 'the landing ring sits where the ray test touches');
    const last = Math.hypot(o.last[0] - r.sh[0], o.last[1] - r.sh[1]);
    assert.ok(last < o.hit[2] - 6 && last > o.hit[2] - 6 - 16, `last dot at ${last}, hit at ${o.hit[2]}`);
  }
});

test('with motion reduced, screen shake and the warm flash draw nothing and a win sets off no fireworks', async () => {
  const frame = (calm, shake, flash) => site.page.evaluate(([calm, shake, flash]) => {
    const v = drive.view;
    v.resize(640, 1, 0, 0);
    if (!drive.game || drive.game.level.index !== 6) {
      drive.start({ level: 6, glow: false, seed: 5, skill: null });
      drive.fast((g) => g.state === 'play' && g.time > 3, 20);
    }
    v.calm = calm;
    v.effects.shake = shake;
    v.effects.flash = flash;
    v.draw(drive.game, 0, drive.hud);
    v.calm = false;
    return v.cv.toDataURL();
  }, [calm, shake, flash]);
  const still = await frame(true, 0, 0);
  assert.equal(await frame(true, 9, 0), still, 'shake moved the reduced frame');
  assert.equal(await frame(true, 0, 0.3), still, 'the flash lit the reduced frame');
  assert.notEqual(await frame(false, 9, 0), still, 'shake should move the full-motion frame');
  assert.notEqual(await frame(false, 0, 0.3), still, 'the flash should light the full-motion frame');

  const sparks = async (calm) => {
    await site.page.evaluate((calm) => { const v = drive.view; v.effects.clear(); v.calm = calm; v.event('won', {}); }, calm);
    await site.page.clock.runFor(2000);
    return site.page.evaluate(() => { const n = drive.view.effects.parts.length; drive.view.calm = false; return n; });
  };
  assert.equal(await sparks(true), 0);
  assert.ok(await sparks(false) > 100);
});

test('a night frame depends only on its own game: drawn again after another game left texts, a shake, a clock and lantern numbers behind, it is the same pixels', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view;
    const seeded = (a) => () => { a = (a * 1103515245 + 12345) >>> 0; return a / 4294967296; };
    const real = Math.random;
    const play = (level, seed, tail) => {
      drive.start({ level, glow: true, seed });
      Math.random = seeded(seed);
      drive.fast((g) => g.state === 'play' && g.time > 8, 40);
      drive.frames(0.5, 60);
      if (tail) tail();
      const px = Array.from(v.g.getImageData(0, 0, v.cv.width, v.cv.height).data);
      Math.random = real;
      return px;
    };
    try {
      v.resize(640, 1, 0, 0);
      // A page that has drawn no text yet has the canvas's own joins.
      v.g.lineJoin = 'miter';
      const first = play(16, 11);
      play(29, 12, () => {
        v.say(400, 300, 'Xuyên khe!', '#fff1cf', 22, 1.5);
        v.event('blast', { x: 500, y: 300, r: 80 });
        v.draw(drive.game, 1 / 60, drive.hud);
      });
      const again = play(16, 11);
      let differ = 0;
      for (let i = 0; i < first.length; i++) if (first[i] !== again[i]) differ++;
      return { differ, n: first.length };
    } finally {
      Math.random = real;
    }
  });
  assert.ok(r.n > 0);
  assert.equal(r.differ, 0, `${r.differ} channel values differ`);
});
