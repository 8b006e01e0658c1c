// The art script in headless Chromium: sprites, stamps, badges, the shooter and baked scenes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../lib/browser.mjs';
import { loadRules } from '../lib/engines.mjs';

// The board size, for what the tests work out outside the page.
const { W, H } = await loadRules(['game/js/rules/path.js']);

let site, page;

before(async () => {
  site = await openPage('test/page/art.html');
  page = site.page;
  // A recorder of drawing calls, switched on by setting window.rec to an array.
  await page.evaluate(() => {
    const P = CanvasRenderingContext2D.prototype;
    for (const name of ['drawImage', 'stroke', 'ellipse', 'moveTo', 'lineTo']) {
      const real = P[name];
      P[name] = function (...args) {
        if (window.rec) {
          window.rec.push({ name, args, canvas: this.canvas, alpha: this.globalAlpha, op: this.globalCompositeOperation,
            width: this.lineWidth, cap: this.lineCap, style: this.strokeStyle, fill: this.fillStyle, m: this.getTransform() });
        }
        return real.apply(this, args);
      };
    }
    window.record = (fn) => { window.rec = []; try { fn(); } finally { var r = window.rec; window.rec = null; } return r; };
    // The six sheets, caught on their way into drawImage.
    const g = SV.makeCanvas(8, 8).getContext('2d');
    // The first lanterns, drawn before their bitmap copies can exist, show the canvases.
    const first = [0, 1, 2, 3, 4, 5].map((k) => record(() => SV.drawBall(g, 4, 4, k, 0, 0)).filter((c) => c.name === 'drawImage'));
    window.sheets = first.map((calls) => calls[0].args[0]);
    window.sheen = first[0][1].args[0];
  });
});

after(async () => { await site?.close(); });

test('the page loads the art script without errors', () => {
  assert.deepEqual(site.errors, []);
});

test('any roll, negative or of many turns, selects a frame in 0..39, and whole turns give frame 0', async () => {
  const T = 2 * Math.PI;
  const cases = [[0, 0], [T, 0], [-T, 0], [T * 0.5 / 40, 1], [-T * 0.5 / 40, 0], [-0.1, 39], [T * 100 + T * 3 / 40, 3],
    [-T * 7 - T * 2 / 40, 38], [T * 39.4 / 40, 39], [T * 39.6 / 40, 0]];
  const got = await page.evaluate((rolls) => {
    const g = SV.makeCanvas(8, 8).getContext('2d');
    return rolls.map((roll) => record(() => SV.drawBall(g, 0, 0, 2, roll, 0))[0].args[1] / 92);
  }, cases.map((c) => c[0]));
  assert.deepEqual(got, cases.map((c) => c[1]));
  const sweep = await page.evaluate(() => {
    const g = SV.makeCanvas(8, 8).getContext('2d'), frames = new Set();
    for (let roll = -5000; roll < 5000; roll += 0.77) frames.add(record(() => SV.drawBall(g, 0, 0, 2, roll, 1))[0].args[1] / 92);
    return [...frames];
  });
  assert.ok(sweep.every((f) => Number.isInteger(f) && f >= 0 && f <= 39), String(sweep));
  assert.equal(sweep.length, 40);
});

test('a lantern is drawn at radius R times its scale, turned to its heading, with the sheen unturned', async () => {
  const calls = await page.evaluate(() => {
    const g = SV.makeCanvas(8, 8).getContext('2d');
    return record(() => SV.drawBall(g, 100, 50, 4, 0, Math.PI / 2, 0.5)).map((c) => ({
      img: c.args[0].width, size: c.args.at(-1), b: c.m.b, e: c.m.e, f: c.m.f }));
  });
  assert.equal(calls.length, 2);
  assert.equal(calls[0].img, 3680);
  assert.equal(calls[1].img, 92);
  // 42 of the cell's 92 pixels are the radius: 92 * 20/42 * 0.5 units across.
  assert.ok(Math.abs(calls[0].size - 92 * 20 / 42 * 0.5) < 1e-9);
  assert.ok(Math.abs(calls[0].b - 1) < 1e-9 && Math.abs(calls[1].b) < 1e-9);
  assert.deepEqual([calls[0].e, calls[0].f], [100, 50]);
});

test('lanterns drawn from the bitmap copies, inside save and restore or each from one transform, give the pixels of the plain drawing from the sheet canvases', async () => {
  const r = await page.evaluate(async () => {
    const probe = SV.makeCanvas(8, 8).getContext('2d');
    const art = () => record(() => SV.drawBall(probe, 4, 4, 3, 0, 0)).filter((c) => c.name === 'drawImage').map((c) => c.args[0]);
    for (let i = 0; i < 200 && !art().every((im) => im instanceof ImageBitmap); i++) await new Promise((go) => setTimeout(go, 5));
    const bitmaps = art().every((im) => im instanceof ImageBitmap);
    // The plain rule: the sheet canvases under save, translate, rotate and restore.
    const plain = (g, x, y, color, roll, heading, scale) => {
      const f = ((Math.round(40 * roll / (2 * Math.PI)) % 40) + 40) % 40;
      const s = 46 * (SV.R / 21) * (scale === undefined ? 1 : scale), h = s / 2;
      g.save();
      g.translate(x, y);
      g.rotate(heading);
      g.drawImage(sheets[color], f * 92, 0, 92, 92, -h, -h, s, s);
      g.rotate(-heading);
      g.drawImage(sheen, -h, -h, s, s);
      g.restore();
    };
    let seed = 7;
    const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    const list = [];
    for (let i = 0; i < 300; i++) {
      list.push([rnd() * 640, rnd() * 360, i % 6, (rnd() - 0.5) * 60, (rnd() - 0.5) * 20, [undefined, 1, 0.55, 1.24, 0.3][i % 5]]);
    }
    // Under a scale and a shake's odd translation, as the frame draws them.
    const paint = (draw) => {
      const g = SV.makeCanvas(900, 500).getContext('2d');
      g.setTransform(1.37, 0, 0, 1.37, 11.3, -7.9);
      g.translate(2.71, -1.3);
      const t = g.getTransform(), m = [t.a, t.b, t.c, t.d, t.e, t.f];
      for (const l of list) draw(g, m, ...l);
      const after = g.getTransform();
      return { d: g.getImageData(0, 0, 900, 500).data, kept: ['a', 'b', 'c', 'd', 'e', 'f'].every((k, i) => after[k] === m[i]) };
    };
    const want = paint((g, m, ...l) => plain(g, ...l));
    const wrong = (got) => { let n = 0; for (let i = 0; i < want.d.length; i++) if (got.d[i] !== want.d[i]) n++; return n; };
    const one = paint((g, m, ...l) => SV.drawBall(g, ...l));
    const from = paint((g, m, ...l) => SV.drawBallFrom(g, m, ...l));
    let lit = 0;
    for (let i = 3; i < want.d.length; i += 4) if (want.d[i]) lit++;
    return { bitmaps, lit, one: wrong(one), from: wrong(from), kept: one.kept };
  });
  assert.ok(r.bitmaps, 'the bitmap copies never arrived');
  assert.ok(r.lit > 100000, 'the reference drew almost nothing');
  assert.equal(r.one, 0, 'bytes of drawBall that differ from the plain drawing');
  assert.ok(r.kept, 'drawBall changed the transform');
  assert.equal(r.from, 0, 'bytes of drawBallFrom that differ from the plain drawing');
});

test('a sheet pixel on the rim is half transparent, none beyond 1 + 1/84 of the radius is drawn', async () => {
  const res = await page.evaluate(() => {
    const out = { outside: 0, inside: 0, nearest: null };
    for (const k of [0, 3, 5]) {
      const d = sheets[k].getContext('2d').getImageData(0, 0, 3680, 92).data;
      for (const f of [0, 13, 39]) {
        for (let py = 0; py < 92; py++) {
          for (let px = 0; px < 92; px++) {
            const x = (px + 0.5 - 46) / 42, y = (py + 0.5 - 46) / 42, rim = Math.hypot(x, y);
            const a = d[4 * (py * 3680 + f * 92 + px) + 3];
            if (rim >= 1 + 1 / 84 && a !== 0) out.outside++;
            if (rim <= 1 - 1 / 84 && a !== 255) out.inside++;
            if (!out.nearest || Math.abs(rim - 1) < Math.abs(out.nearest.rim - 1)) out.nearest = { rim, a };
          }
        }
      }
    }
    return out;
  });
  assert.equal(res.outside, 0);
  assert.equal(res.inside, 0);
  const want = 255 * (0.5 + (1 - res.nearest.rim) * 42);
  assert.ok(Math.abs(res.nearest.a - want) <= 0.5 + 1e-9, JSON.stringify(res.nearest));
});

test('the red lantern\'s brass caps hold still while it rolls, and its ribs turn', async () => {
  const res = await page.evaluate(() => {
    const d = sheets[0].getContext('2d').getImageData(0, 0, 3680, 92).data;
    const px = (f, x, y) => Array.from(d.slice(4 * (y * 3680 + f * 92 + x), 4 * (y * 3680 + f * 92 + x) + 4));
    let capsDiffer = 0, bodyDiffer = 0;
    for (let y = 0; y < 92; y++) {
      const cap = Math.abs((y + 0.5 - 46) / 42) > 0.84;
      for (let x = 0; x < 92; x++) {
        const same = String(px(0, x, y)) === String(px(7, x, y));
        if (cap && !same) capsDiffer++;
        if (!cap && !same) bodyDiffer++;
      }
    }
    return { capsDiffer, bodyDiffer, cap: px(21, 45, 8) };
  });
  assert.equal(res.capsDiffer, 0);
  assert.ok(res.bodyDiffer > 500);
  // Brass 255, 190, 84 shaded by 0.5 + 0.75z, z of the pixel (45, 8).
  const x = -0.5 / 42, y = -37.5 / 42, z = Math.sqrt(1 - x * x - y * y), s = 0.5 + 0.75 * z;
  assert.deepEqual(res.cap, [Math.round(255 * s), Math.round(190 * s), Math.round(84 * s), 255]);
});

test('light stamps carry the light colours of the table, the lamp colour included', async () => {
  const got = await page.evaluate(() => [0, 1, 2, 3, 4, 5, SV.LAMP].map((k) => {
    const g = SV.makeCanvas(64, 64).getContext('2d');
    SV.drawLight(g, 32, 32, k, 32);
    return Array.from(g.getImageData(32, 32, 1, 1).data);
  }));
  const want = [[237, 97, 70], [248, 200, 87], [96, 206, 133], [92, 159, 241], [190, 117, 230], [241, 237, 222], [255, 168, 84]];
  got.forEach((px, k) => {
    assert.ok(px[3] > 245, `alpha of light ${k}`);
    for (let c = 0; c < 3; c++) assert.ok(Math.abs(px[c] - want[k][c]) <= 2, `light ${k}: ${px} against ${want[k]}`);
  });
});

test('every stamp draws at the alpha asked for and leaves the global alpha at 1', async () => {
  const res = await page.evaluate(() => {
    const g = SV.makeCanvas(64, 64).getContext('2d'), after = [];
    const calls = record(() => {
      g.globalAlpha = 0.25; SV.drawGlow(g, 10, 10, 1, 8, 0.5); after.push(g.globalAlpha);
      g.globalAlpha = 0.25; SV.drawLight(g, 10, 10, SV.LAMP, 8, 0.3); after.push(g.globalAlpha);
      g.globalAlpha = 0.25; SV.drawCore(g, 10, 10, 5, 8); after.push(g.globalAlpha);
    });
    return { after, alphas: calls.map((c) => c.alpha), sizes: calls.map((c) => [c.args[0].width, c.args[1], c.args[3]]) };
  });
  assert.deepEqual(res.after, [1, 1, 1]);
  assert.deepEqual(res.alphas, [0.5, 0.3, 1]);
  assert.deepEqual(res.sizes, [[128, 2, 16], [64, 2, 16], [64, 2, 16]]);
});

test('a power badge strokes its glyph in the kind\'s colour, and any other kind is the bare disc', async () => {
  const res = await page.evaluate(() => {
    const g = SV.makeCanvas(64, 64).getContext('2d');
    return ['slow', 'back', 'aim', 'bomb', 'fire', 'toString', '', undefined].map((kind) => {
      const strokes = record(() => SV.drawPowerIcon(g, kind, 32, 32, 0.4)).filter((c) => c.name === 'stroke');
      return { strokes: strokes.map((s) => s.style), fill: g.fillStyle, alpha: g.globalAlpha };
    });
  });
  const glyph = ['#1a5fb0', '#0e7a52', '#8a4b00', '#c22a1c'];
  res.forEach((r, i) => {
    assert.deepEqual(r.strokes, i < 4 ? ['#2a1030', glyph[i]] : ['#2a1030']);
    assert.equal(r.fill, '#000000', 'the context is restored');
  });
});

test('the shooter draws boat and otter with part 1, the lanterns with part 2 (with flames), both with part 3', async () => {
  const res = await page.evaluate(() => {
    const g = SV.makeCanvas(200, 200).getContext('2d'), s = { x: 100, y: 100, angle: 0, cool: 0, cur: 2, next: 4 };
    const kinds = (part) => record(() => SV.drawShooter(g, s, 0, 0, part))
      .filter((c) => c.name === 'drawImage').map((c) => c.args[0].width + (c.op === 'lighter' ? '+' : ''));
    return { p1: kinds(1), p2: kinds(2), p3: kinds(3), pDefault: kinds(undefined), op: g.globalCompositeOperation };
  });
  // 240 the basket, 3680 a lantern sheet, 92 its sheen, 128 the glow, 64+ an additive flame.
  assert.deepEqual(res.p1, ['240']);
  assert.deepEqual(res.p3, ['240', '3680', '92', '128', '3680', '92']);
  assert.deepEqual(res.pDefault, res.p3);
  assert.deepEqual(res.p2, ['3680', '92', '128', '3680', '92', '64+', '64+']);
  assert.equal(res.op, 'source-over');
});

test('right after a shot the loaded lantern is small and unlit at 28, and full size at 40 once loaded', async () => {
  const res = await page.evaluate(() => {
    const g = SV.makeCanvas(200, 200).getContext('2d');
    return [0.2, 0.1, 0].map((cool) => {
      const calls = record(() => SV.drawShooter(g, { x: 100, y: 100, angle: 0, cool, cur: 2, next: 4 }, 0, 0, 3))
        .filter((c) => c.name === 'drawImage');
      const ball = calls[4], glow = calls[3];
      const size = ball.args[7] * ball.m.a;
      return { glow: glow.alpha, radius: size * 42 / 92, x: ball.m.e + ball.m.a * (ball.args[5] + ball.args[7] / 2) - 100 };
    });
  });
  const near = (a, b) => Math.abs(a - b) < 1e-6;
  assert.ok(near(res[0].glow, 0) && near(res[0].radius, 0.35 * 20) && near(res[0].x, 28 * 1.24), JSON.stringify(res[0]));
  assert.ok(near(res[1].glow, 0.5) && near(res[1].radius, 0.675 * 20) && near(res[1].x, 34 * 1.24), JSON.stringify(res[1]));
  assert.ok(near(res[2].glow, 1) && near(res[2].radius, 20) && near(res[2].x, 40 * 1.24), JSON.stringify(res[2]));
});

test('the hat\'s highlight stays at the upper left of the screen whichever way the otter aims', async () => {
  const res = await page.evaluate(() => {
    const out = [];
    for (let i = 0; i < 8; i++) {
      const angle = i * Math.PI / 4, c = SV.makeCanvas(300, 300), g = c.getContext('2d');
      g.scale(2, 2);
      SV.drawShooter(g, { x: 75, y: 75, angle, cool: 0, cur: 0, next: 1 }, 0, 0, 1);
      // The hat's centre: 3 units behind the boat's centre along the aim, under the boat's scale;
      // its two halves either side of the screen's anti-diagonal, away from the rim.
      const hx = 2 * (75 - 3 * 1.24 * Math.cos(angle)), hy = 2 * (75 - 3 * 1.24 * Math.sin(angle));
      const d = g.getImageData(0, 0, 300, 300).data, sum = [0, 0], count = [0, 0];
      for (let y = 0; y < 300; y++) {
        for (let x = 0; x < 300; x++) {
          const dx = x + 0.5 - hx, dy = y + 0.5 - hy;
          if (dx * dx + dy * dy > 38 * 38 || Math.abs(dx + dy) < 10) continue;
          const side = dx + dy < 0 ? 0 : 1, o = 4 * (300 * y + x);
          sum[side] += d[o] + d[o + 1] + d[o + 2];
          count[side]++;
        }
      }
      out.push([sum[0] / count[0], sum[1] / count[1]]);
    }
    return out;
  });
  res.forEach(([ul, lr], i) => assert.ok(ul > lr + 25, `angle ${i}·π/4: upper left ${ul}, lower right ${lr}`));
});

test('tracePath moves to the first distance, steps every 6 units and ends exactly at the last', async () => {
  const res = await page.evaluate(() => {
    const p = new SV.Path([[0, 0], [100, 0]]), g = SV.makeCanvas(8, 8).getContext('2d');
    const pts = (a, b) => record(() => SV.tracePath(g, p, a, b)).map((c) => c.name[0] + Math.round(c.args[0] * 1000) / 1000);
    return { part: pts(-10, 20), whole: pts().length, len: p.len, last: pts().at(-1) };
  });
  assert.deepEqual(res.part, ['m-10', 'l-4', 'l2', 'l8', 'l14', 'l20']);
  assert.equal(res.last, 'l' + res.len);
  assert.equal(res.whole, Math.ceil(res.len / 6) + 1);
});

// ---------------------------------------------------------------- baked scenes

test('the same level baked twice gives identical pictures and night layer', async () => {
  const res = await page.evaluate(async () => {
    async function hash(c) {
      if (!c) return null;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', d))).join(',');
    }
    const bake = async () => {
      const sc = SV.bakeScene(SV.artLevel(12, true), 1.5, 40, 20);
      return { base: await hash(sc.base), bridges: await hash(sc.bridges), light: await hash(sc.night.light),
        lamps: JSON.stringify(sc.night.lamps), stars: JSON.stringify(sc.night.stars), size: [sc.base.width, sc.base.height] };
    };
    return [await bake(), await bake()];
  });
  assert.deepEqual(res[0], res[1]);
  assert.deepEqual(res[0].size, [Math.floor(1360 * 1.5), Math.floor(760 * 1.5)]);
  assert.ok(res[0].bridges);
});

test('lead-ins: 0 for a start outside the grown view, 900 for one that stays inside, else the first step outside', async () => {
  const res = await page.evaluate(() => {
    const outside = new SV.Path([[-60, 300], [400, 300], [500, 420]]);
    const inside = new SV.Path([[1240, 690], [1275, 715]]);
    const edge = new SV.Path([[-40, 300], [400, 300]]);
    const lv = (paths) => ({ index: 5, theme: 'harvest', shooter: [640, 500], paths, glow: false });
    const all = SV.bakeScene(lv([outside, inside, edge]), 1);
    const none = SV.bakeScene(lv([outside]), 1);
    return { leads: [all.lead.get(outside), all.lead.get(inside), all.lead.get(edge)], withLead: !!all.bridges,
      none: none.bridges, noneLead: none.lead.get(outside), night: none.night, meta: [none.k, none.mx, none.my, none.theme === SV.THEMES.harvest] };
  });
  assert.deepEqual(res.leads, [0, 900, 10]);
  assert.equal(res.withLead, true);
  assert.equal(res.none, null, 'no bridges and no lead-in: no bridges layer');
  assert.equal(res.noneLead, 0);
  assert.equal(res.night, null, 'a day scene has no night layer');
  assert.deepEqual(res.meta, [1, 0, 0, true]);
});

test('board decorations stay in their rectangle, and margins of 30 or less add none outside the board', async () => {
  const res = await page.evaluate(() => [[0, 0], [30, 30], [200, 100]].map(([mx, my]) => {
    // A decoration's shadow is the only ellipse of radii 1.05r by 0.9r, 5 right and 7 below it.
    const shadows = record(() => SV.bakeScene(SV.artLevel(3, false), 1, mx, my))
      .filter((c) => c.name === 'ellipse' && c.args[4] === 0 && Math.abs(c.args[2] / c.args[3] - 1.05 / 0.9) < 1e-9)
      .map((c) => [c.args[0] - 5, c.args[1] - 7]);
    return { mx, my, shadows };
  }));
  for (const { mx, my, shadows } of res) {
    const board = shadows.filter(([x, y]) => x >= 14 && x <= 1266 && y >= 60 && y <= 710);
    if (mx <= 30 && my <= 30) {
      assert.equal(board.length, shadows.length, `margins ${mx}, ${my}`);
      assert.ok(shadows.length > 20 && shadows.length <= 46, String(shadows.length));
    } else {
      assert.ok(shadows.length > board.length, 'wide margins are decorated too');
      assert.ok(shadows.every(([x, y]) => x >= -mx + 14 && x <= 1266 + mx && y >= -my + 14 && y <= 706 + my));
    }
  }
});

test('the night layer: huts and lotus lanterns as lamps, a bounded number of stars, an eighth-size light map', async () => {
  const res = await page.evaluate(() => [[0, 0], [120, 60]].map(([mx, my]) => {
    const lv = SV.artLevel(22, true), sc = SV.bakeScene(lv, 1, mx, my), n = sc.night;
    return { mx, my, lamps: n.lamps, stars: n.stars, light: [n.light.width, n.light.height], scale: n.scale };
  }));
  for (const { mx, my, lamps, stars, light, scale } of res) {
    const VW = W + 2 * mx, VH = H + 2 * my;
    assert.ok(stars.length > 0 && stars.length <= Math.ceil(VW * VH / 9000), `${stars.length} stars`);
    assert.ok(stars.every((s) => s.x >= -mx && s.x < W + mx && s.y >= -my && s.y < H + my));
    assert.deepEqual(light, [Math.floor(VW / 8), Math.floor(VH / 8)]);
    assert.equal(scale, 0.125);
    const huts = lamps.filter((l) => l.hut), lotus = lamps.filter((l) => !l.hut);
    assert.ok(huts.every((l) => l.r === 78) && lotus.every((l) => l.r === 62 && l.hut === undefined));
    assert.ok(lotus.length > 3, `${lotus.length} lotus lanterns`);
    lotus.forEach((l) => {
      assert.ok(l.x >= 12 - mx && l.x <= 1268 + mx && l.y >= 66 - my && l.y <= 708 + my);
      const i = lamps.indexOf(l);
      assert.ok(lamps.slice(0, i).every((o) => Math.hypot(o.x - l.x, o.y - l.y) >= 80), 'lanterns keep 80 apart');
    });
  }
});

test('one trough per crossing, on the bridges layer, and none for plain bridges', async () => {
  const res = await page.evaluate(() => {
    const ids = [3, 12, 14, 23, 24, 25, 32, 33, 34, 37];
    return ids.map((i) => {
      let sc;
      const calls = record(() => { sc = SV.bakeScene(SV.artLevel(i, false), 1); });
      // A trough's first layer is the only butt-capped stroke of width 64.
      const troughs = calls.filter((c) => c.name === 'stroke' && c.cap === 'butt' && c.width === 64);
      return { i, troughs: troughs.length, onBridges: troughs.every((c) => c.canvas === sc.bridges),
        crossings: SV.artLevel(i).paths.crossings || 0 };
    });
  });
  for (const r of res) {
    assert.equal(r.troughs, r.crossings, `level ${r.i}`);
    assert.ok(r.onBridges);
  }
  assert.ok(res.some((r) => r.crossings > 0));
});

test('the vignette ends at alpha 0.62 by day and 0.4 at night, and is stretched over the whole view', async () => {
  const res = await page.evaluate(() => [false, true].map((glow) => {
    const G = CanvasGradient.prototype, real = G.addColorStop, made = [];
    const R = CanvasRenderingContext2D.prototype, radial = R.createRadialGradient;
    R.createRadialGradient = function (...args) {
      const gr = radial.apply(this, args);
      made.push({ args, stops: [], m: this.getTransform(), gr });
      return gr;
    };
    G.addColorStop = function (o, c) { made.find((x) => x.gr === this)?.stops.push([o, c]); return real.call(this, o, c); };
    try { SV.bakeScene(SV.artLevel(2, glow), 1, 120, 60); } finally { G.addColorStop = real; R.createRadialGradient = radial; }
    const v = made.find((x) => x.args[2] === 330);
    return { args: v.args, stops: v.stops, scale: [v.m.a, v.m.d], origin: [v.m.e, v.m.f] };
  }));
  for (const [i, r] of res.entries()) {
    assert.deepEqual(r.args, [640, 360, 330, 640, 360, 790]);
    assert.deepEqual(r.stops, [[0, 'rgba(4,4,20,0)'], [1, i ? 'rgba(4,4,20,0.4)' : 'rgba(4,4,20,0.62)']]);
    // Board centre stays put at (640 + mx, 360 + my) pixels; the board stretches to 1520 × 840.
    // (The context keeps its transform in single precision.)
    const near = (a, b) => Math.abs(a - b) < 1e-4;
    assert.ok(near(r.scale[0], 1520 / W) && near(r.scale[1], 840 / H), String(r.scale));
    assert.ok(near(r.origin[0] + 640 * r.scale[0], 760) && near(r.origin[1] + 360 * r.scale[1], 420), String(r.origin));
  }
});

test('each crossing\'s trough runs along the passage that is not under the bridge there', async () => {
  const res = await page.evaluate(() => [12, 14, 23, 34, 37].map((i) => {
    const lv = SV.artLevel(i, false), calls = record(() => SV.bakeScene(lv, 1)), out = [];
    let pts = [];
    for (const c of calls) {
      if (c.name === 'moveTo') pts = [c.args];
      else if (c.name === 'lineTo') pts.push(c.args);
      else if (c.name === 'stroke' && c.cap === 'butt' && c.width === 64) {
        // The trough's first layer runs from c - 60 to c + 60 in steps of 6: find its passage.
        let found = null;
        lv.paths.forEach((p, k) => {
          for (let s = 0; s < p.len && !found; s += 0.5) {
            const a = p.at(s), b = p.at(s + 6);
            if (Math.hypot(a.x - pts[0][0], a.y - pts[0][1]) < 0.3 && Math.hypot(b.x - pts[1][0], b.y - pts[1][1]) < 0.3) found = { k, c: s + 60 };
          }
        });
        const o = found && lv.paths[found.k].at(found.c);
        // Within a few units of the trough's middle some other passage lies under a bridge.
        const under = !!o && lv.paths.some((p, k) => {
          for (let s = 0; s < p.len; s += 1) {
            if ((k !== found.k || Math.abs(s - found.c) > 40) && p.covered(s) && Math.hypot(p.at(s).x - o.x, p.at(s).y - o.y) < 8) return true;
          }
          return false;
        });
        out.push({ found: !!found, covered: found ? lv.paths[found.k].covered(found.c) : null, under });
      }
    }
    return { i, out };
  }));
  for (const { i, out } of res) {
    assert.ok(out.length > 0, `level ${i}`);
    out.forEach((t) => assert.deepEqual(t, { found: true, covered: false, under: true }, `level ${i}`));
  }
});

// ---------------------------------------------------------------- lantern colours

import { closestPair } from '../lib/colour.mjs';

// Each colour's sprite mean (every frame of its sheet, weighted by cover) and its night light
// (the centre of its light stamp), under the palette `name`.
const paletteColours = (name) => page.evaluate((name) => {
  SV.setPalette(name);
  const g = SV.makeCanvas(8, 8).getContext('2d');
  const out = { day: [], night: [] };
  for (let k = 0; k < 6; k++) {
    const sheet = record(() => SV.drawBall(g, 4, 4, k, 0, 0)).find((c) => c.name === 'drawImage').args[0];
    const d = sheet.getContext('2d').getImageData(0, 0, sheet.width, sheet.height).data;
    const sum = [0, 0, 0, 0];
    for (let i = 0; i < d.length; i += 4) {
      for (let ch = 0; ch < 3; ch++) sum[ch] += d[i + ch] * d[i + 3];
      sum[3] += d[i + 3];
    }
    out.day.push(sum.slice(0, 3).map((v) => v / sum[3]));
    const stamp = record(() => SV.drawLight(g, 4, 4, k, 4, 1)).find((c) => c.name === 'drawImage').args[0];
    out.night.push([...stamp.getContext('2d').getImageData(stamp.width / 2, stamp.height / 2, 1, 1).data].slice(0, 3));
  }
  SV.setPalette('classic');
  return out;
}, name);

test('the Clear lantern colours stay ΔE2000 20 apart under every full colour-vision deficiency, by day and by night; Classic does not', async () => {
  const clear = await paletteColours('clear');
  for (const when of ['day', 'night']) {
    const c = closestPair(clear[when]);
    assert.ok(c.min >= 20, `${when}: colours ${c.pair} only ${c.min.toFixed(1)} apart under ${c.vision}`);
  }
  const classic = closestPair((await paletteColours('classic')).day);
  assert.ok(classic.min < 20, `classic at ${classic.min}`);
});

test('under Clear every lantern carries its own symbol, upright however the lantern rolls or the boat turns; Classic draws none', async () => {
  const r = await page.evaluate(() => {
    const g = SV.makeCanvas(8, 8).getContext('2d');
    const draws = (k, heading, up) => record(() => SV.drawBall(g, 4, 4, k, 1.3, heading, 1, up)).filter((c) => c.name === 'drawImage');
    const classic = draws(2, 0.7).length;
    const colours = SV.COLORS;
    SV.setPalette('clear');
    const same = SV.COLORS === colours;
    const marks = [0, 1, 2, 3, 4, 5].map((k) => draws(k, 0.7, 0).at(-1));
    g.rotate(0.9);
    const turned = draws(3, 2.1, 0.9).at(-1).m;
    g.resetTransform();
    const unturned = draws(3, -0.4, 0).at(-1).m;
    SV.setPalette('classic');
    return {
      classic, same, count: marks.length, distinct: new Set(marks.map((c) => c.args[0])).size,
      upright: [turned, unturned].map((m) => [m.a, m.b, m.c, m.d].map((v) => Math.round(v * 1e6) / 1e6 + 0)),
    };
  });
  assert.equal(r.classic, 2, 'sheet and sheen only');
  assert.ok(r.same, 'SV.COLORS keeps its identity');
  assert.equal(r.distinct, 6);
  // The symbol is drawn under the caller's own transform minus its turn: the identity here.
  for (const m of r.upright) assert.deepEqual(m, [1, 0, 0, 1]);
});
