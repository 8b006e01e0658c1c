// The art script's fast paths (sheets built frame by frame, bucketed river distances, noise
// by rows) and whole bakes against a plain reading of the rules, pixel by pixel and draw by
// draw: a level must always look the same, so every random draw and every layer has to come
// in its order, and a speed-up may not change a pixel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../lib/browser.mjs';
import { loadRules } from '../lib/engines.mjs';

// The board size, for what the tests work out outside the page.
const { W, H } = await loadRules(['game/js/rules/path.js']);

let site, page;

// Slow and straightforward: one function per rule, no caching, every distance to every sample.
function reference() {
  const clamp = (v, a, b) => (v < a ? a : v > b ? b : v);
  const lerp = (a, b, t) => a + (b - a) * t;
  const step = (a, b, v) => { const t = clamp((v - a) / (b - a), 0, 1); return t * t * (3 - 2 * t); };
  const even = (v) => { const f = Math.floor(v), d = v - f; return d > 0.5 ? f + 1 : d < 0.5 ? f : f % 2 ? f + 1 : f; };
  const byte = (v) => clamp(even(v), 0, 255);
  const rgb = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  const G = (1 + Math.sqrt(5)) / 2, NI = 1 / Math.sqrt(1 + G * G);
  const ICO = [[0, 1, G], [0, 1, -G], [0, -1, G], [0, -1, -G], [1, G, 0], [1, -G, 0], [-1, G, 0], [-1, -G, 0],
    [G, 0, 1], [G, 0, -1], [-G, 0, 1], [-G, 0, -1]].map((v) => v.map((c) => c * NI));
  const PATTERN = [
    (x, y, z) => {
      if (Math.abs(y) > 0.84) return 2;
      let v = -0.75 * step(0.8, 1, Math.abs(Math.cos(5 * Math.atan2(z, x))));
      if (Math.abs(Math.abs(y) - 0.8) < 0.05) v -= 0.8;
      return v;
    },
    (x, y, z) => step(0.925, 0.95, ICO.reduce((m, c) => Math.max(m, x * c[0] + y * c[1] + z * c[2]), -1)),
    (x, y, z) => (Math.abs(y) < 0.05 ? 1 : 0.95 * step(0.55, 0.8, Math.sin(6 * Math.atan2(z, x) + 7 * Math.abs(y)))),
    (x, y, z) => step(0.5, 0.75, Math.sin(9.5 * x + 1.1 * Math.sin(4 * Math.atan2(y, z)))),
    (x, y, z) => {
      const ax = Math.abs(x), ay = Math.abs(y), az = Math.abs(z);
      const [m, u, v] = ax >= ay && ax >= az ? [ax, y, z] : ay >= az ? [ay, x, z] : [az, x, y];
      const r = Math.sqrt(u * u + v * v) / m;
      return r < 0.13 ? -0.9 : 1 - step(0.46, 0.54, r / (0.62 + 0.38 * Math.abs(Math.cos(2.5 * Math.atan2(v, u)))));
    },
    (x, y, z) => -0.7 * Math.max(step(0.82, 0.96, Math.sin(8 * (x + y))), step(0.82, 0.96, Math.sin(8 * (x - y) + z))),
  ];
  const BRASS = [255, 190, 84];
  const R = {};

  R.sheetPixel = (k, f, px, py) => {
    const x = (px + 0.5 - 46) / 42, y = (py + 0.5 - 46) / 42, alpha = clamp((1 - Math.sqrt(x * x + y * y)) * 42 + 0.5, 0, 1);
    if (alpha <= 0) return [0, 0, 0, 0];
    const z = Math.sqrt(Math.max(0, 1 - x * x - y * y)), a = -2 * Math.PI * f / 40;
    const p = PATTERN[k](x * Math.cos(a) + z * Math.sin(a), y, -x * Math.sin(a) + z * Math.cos(a)), col = SV.COLORS[k];
    return [0, 1, 2].map((ch) => {
      let v = lerp(col.deep[ch], col.base[ch], 0.25 + 0.75 * z);
      v = lerp(v, col.lite[ch], 0.3 * z * z * z);
      if (p > 1) v = BRASS[ch] * (0.5 + 0.75 * z);
      else if (p > 0) v = lerp(v, col.lite[ch], p * (0.35 + 0.5 * z));
      else v = lerp(v, col.deep[ch], -0.8 * p);
      return byte(v);
    }).concat(byte(alpha * 255));
  };

  function noise2(seed) {
    const r = SV.rng(seed), t = new Float32Array(4096);
    for (let i = 0; i < 4096; i++) t[i] = r();
    const at = (i, j) => t[((73 * i + 1511 * j) | 0) & 4095];
    return (x, y) => {
      const i = Math.floor(x), j = Math.floor(y);
      let u = x - i, v = y - j;
      u = u * u * (3 - 2 * u); v = v * v * (3 - 2 * v);
      return lerp(lerp(at(i, j), at(i + 1, j), u), lerp(at(i, j + 1), at(i + 1, j + 1), u), v);
    };
  }

  R.lead = (p, mx, my) => {
    let s = 0, q = p.at(0);
    while (s < 900 && q.x > -mx - 50 && q.x < SV.W + mx + 50 && q.y > -my - 50 && q.y < SV.H + my + 50) { s += 10; q = p.at(-s); }
    return s;
  };

  R.field = (level, mx, my) => {
    const gw = Math.ceil((SV.W + 2 * mx) / 8) + 2, gh = Math.ceil((SV.H + 2 * my) / 8) + 2, samples = [];
    level.paths.forEach((p) => {
      for (let i = 0; i < p.n; i += 7) samples.push([p.xs[i], p.ys[i]]);
      for (let d = 14, L = R.lead(p, mx, my); d <= L; d += 14) { const q = p.at(-d); samples.push([q.x, q.y]); }
    });
    const F = new Float32Array(gw * gh);
    for (let j = 0; j < gh; j++) {
      for (let i = 0; i < gw; i++) {
        const x = 8 * i - mx, y = 8 * j - my;
        F[j * gw + i] = samples.reduce((m, s) => Math.min(m, SV.dai(x - s[0], y - s[1])),
          SV.dai(x - level.shooter[0], y - level.shooter[1]) - 46);
      }
    }
    return { F, gw, clear: (x, y) => F[Math.floor((y + my) / 8 + 0.5) * gw + Math.floor((x + mx) / 8 + 0.5)] };
  };

  // Rows y0..y1 of the terrain buffer.
  R.terrain = (level, mx, my, field, y0, y1) => {
    const T = SV.THEMES[level.theme], seed = 97 * level.index + 13, VW = SV.W + 2 * mx, { F, gw } = field;
    const Nh = noise2(seed), Ns = noise2(seed + 5), tone = SV.rng(seed + 9), bands = [];
    for (let b = 0; b < 64; b++) bands.push(tone() < 0.2 ? { paddy: true, c: rgb(T.paddy) } : { paddy: false, c: rgb(T.land[Math.floor(5 * tone())]) });
    const edge = rgb(T.edge), lip = rgb(T.lip), out = [];
    for (let py = y0; py < y1; py++) {
      for (let px = 0; px < VW; px++) {
        const x = px - mx, y = py - my, i = Math.floor(px / 8), j = Math.floor(py / 8), g = (a, b) => F[(j + b) * gw + i + a];
        const dd = lerp(lerp(g(0, 0), g(1, 0), px / 8 - i), lerp(g(0, 1), g(1, 1), px / 8 - i), py / 8 - j);
        const h = dd / 27 + 2.6 * Nh(x / 120, y / 120) + 0.55 * Nh(x / 46 + 9, y / 46) + 4;
        const band = bands[Math.floor(h) & 63], f = h - Math.floor(h);
        let m = 0.94 + 0.16 * Ns(x / 60, y / 60) + 0.07 * (Ns(x / 1.7, y / 1.7) - 0.5);
        m += band.paddy ? 0.25 * step(0.75, 0.95, Ns(x / 70, y / 9)) : 0.05 * Math.sin(31 * f) * (0.5 + Ns(x / 5, y / 5));
        const dark = f < 0.17 ? 0.75 * (1 - f / 0.17) : 0, lite = f > 0.88 ? 0.5 * (f - 0.88) / 0.12 : 0;
        for (let ch = 0; ch < 3; ch++) out.push(byte(lerp(lerp(band.c[ch] * m, edge[ch], dark), lip[ch], lite)));
        out.push(255);
      }
    }
    return out;
  };

  // Every scatter of a bake, in order: the placed items (back to front) and the tree discs.
  R.decorations = (level, mx, my, clear) => {
    function scatter(r, n, x0, y0, x1, y1) {
      const items = [], discs = [];
      for (let t = 0; t < 20 * n && items.length < n; t++) {
        const x = x0 + r() * (x1 - x0), y = y0 + r() * (y1 - y0), big = r() < 0.55, rad = big ? 15 + 10 * r() : 8;
        if (clear(x, y) < 40 + rad) continue;
        if (items.some((q) => SV.dai(q.x - x, q.y - y) < (q.rad + rad) * (q.big && big ? 0.95 : 1.4))) continue;
        items.push({ x, y, big, rad, kind: r() });
      }
      items.sort((a, b) => a.y - b.y);
      for (const it of items) {
        it.discs = [];
        if (!it.big || it.kind >= 0.8) continue;
        for (let i = 0; i < 26; i++) {
          const a = r() * 2 * Math.PI, m = Math.sqrt(r()) * it.rad * 0.85 * (1 - i / 60);
          it.discs.push([it.x + m * Math.cos(a) - 0.12 * i, it.y + m * Math.sin(a) - 0.2 * i, it.rad * (0.42 - 0.008 * i)]);
        }
      }
      return { items, discs: items.flatMap((it) => it.discs) };
    }
    const seed = 97 * level.index + 13, VH = SV.H + 2 * my, r = SV.rng(seed + 21);
    const all = [scatter(SV.rng(seed + 1), 46, 14, 60, 1266, 710)];
    if (mx > 30) {
      const n = Math.round(mx * VH / 16000);
      all.push(scatter(r, n, -mx + 14, -my + 14, -14, 706 + my), scatter(r, n, 1294, -my + 14, 1266 + mx, 706 + my));
    }
    if (my > 30) {
      const n = Math.round(my * SV.W / 16000);
      all.push(scatter(r, n, 14, -my + 14, 1266, -14), scatter(r, n, 14, 734, 1266, 706 + my));
    }
    return { scatters: all.map((s) => s.items), items: all.flatMap((s) => s.items), discs: all.flatMap((s) => s.discs) };
  };

  // The stone generator's draws: the stones, then every bridge pole with its two lashings.
  R.stonesAndPoles = (level, mx, my) => {
    const r = SV.rng(97 * level.index + 13 + 3), T = SV.THEMES[level.theme], stones = [], poles = [];
    for (const p of level.paths) {
      for (let s = 10 - R.lead(p, mx, my); s < p.len; s += 9 + 9 * r()) {
        const side = r() < 0.5 ? -1 : 1, w = 3 + 3.4 * r(), fill = r() < 0.5 ? T.bank : T.lip, alpha = 0.5 + 0.5 * r(), q = p.at(s);
        stones.push({ x: q.x - q.ty * side * 27, y: q.y + q.tx * side * 27, w, turn: Math.atan2(q.ty, q.tx), fill, alpha });
      }
    }
    const bridge = (a, b) => {
      for (let i = 0; a + 8.5 * i <= b; i++) {
        const w = 36 + 4 * r(), c = 150 + 50 * r();
        poles.push({ w, c, lash: [-14 + 8 * r(), 12 + 8 * r()] });
      }
    };
    for (const p of level.paths) {
      p.bridges.forEach((br) => bridge(br[0] - 6, br[1] + 6));
      if (R.lead(p, mx, my) > 0) bridge(-66, SV.CUA_SONG);
    }
    return { stones, poles };
  };

  R.night = (level, mx, my, clear, huts) => {
    const r = SV.rng(97 * level.index + 13 + 31), VW = SV.W + 2 * mx, VH = SV.H + 2 * my;
    const lamps = huts.map((h) => ({ x: h.x, y: h.y, r: 78, hut: true, p: 2 * Math.PI * r() })), stars = [];
    for (const p of level.paths) {
      for (let s = 60 - R.lead(p, mx, my); s < p.len - 60; s += 120 + 130 * r()) {
        const side = r() < 0.5 ? -1 : 1, q = p.at(s), x = q.x - q.ty * side * 39, y = q.y + q.tx * side * 39;
        if (x < 12 - mx || x > 1268 + mx || y < 66 - my || y > 708 + my || clear(x, y) < 33) continue;
        if (lamps.some((l) => SV.dai(l.x - x, l.y - y) < 80)) continue;
        lamps.push({ x, y, r: 62, p: 2 * Math.PI * r() });
      }
    }
    for (let t = 0; t < 400 && stars.length < VW * VH / 9000; t++) {
      const x = r() * VW - mx, y = r() * VH - my;
      if (clear(x, y) > 34) stars.push({ x, y, p: 2 * Math.PI * r(), v: 0.7 + 1.8 * r(), s: 0.8 + 1.3 * r() });
    }
    return { lamps, stars };
  };

  // The whole bake drawn step by step from the records above, with plain canvas calls.
  R.bake = (level, k, mx, my) => {
    const TAU = 2 * Math.PI, T = SV.THEMES[level.theme], VW = SV.W + 2 * mx, VH = SV.H + 2 * my;
    const [sx, sy] = level.shooter, lead = (p) => R.lead(p, mx, my), field = R.field(level, mx, my);
    const canvas = (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h });
    const trace = (g, p, a, b) => {
      const at = (s) => p.at(s);
      g.beginPath(); g.moveTo(at(a).x, at(a).y);
      for (let i = 1; a + 6 * i < b; i++) g.lineTo(at(a + 6 * i).x, at(a + 6 * i).y);
      g.lineTo(at(b).x, at(b).y);
    };
    const fill = (g, style, path) => { g.beginPath(); path(); g.fillStyle = style; g.fill(); };
    const stroke = (g, style, width) => { g.strokeStyle = style; g.lineWidth = width; g.stroke(); };
    const blob = (g, r) => {
      g.beginPath();
      for (let i = 0; i <= 40; i++) {
        const a = TAU * i / 40, rr = r * (1 + 0.035 * Math.sin(3 * a + 1) + 0.02 * Math.sin(7 * a));
        g[i ? 'lineTo' : 'moveTo'](sx + rr * Math.cos(a), sy + rr * Math.sin(a));
      }
      g.closePath();
    };

    const flat = canvas(VW, VH), fg = flat.getContext('2d'), img = fg.createImageData(VW, VH);
    img.data.set(R.terrain(level, mx, my, field, 0, VH));
    fg.putImageData(img, 0, 0);
    const base = canvas(Math.floor(VW * k), Math.floor(VH * k)), g = base.getContext('2d');
    g.imageSmoothingQuality = 'high';
    g.drawImage(flat, 0, 0, base.width, base.height);
    g.scale(k, k); g.translate(mx, my);

    for (const it of R.decorations(level, mx, my, field.clear).items) {
      const { x, y, rad } = it, s = 0.95 * rad;
      fill(g, 'rgba(0,0,0,.3)', () => g.ellipse(x + 5, y + 7, 1.05 * rad, 0.9 * rad, 0, 0, TAU));
      it.discs.forEach(([dx, dy, dr], i) => {
        g.globalAlpha = i < 20 ? 0.92 : 0.35;
        fill(g, i < 8 ? T.tree[0] : i < 20 ? T.tree[1] : T.lip, () => g.arc(dx, dy, dr, 0, TAU));
      });
      g.globalAlpha = 1;
      if (it.big && it.kind >= 0.8) {
        g.save(); g.translate(x, y); g.rotate(it.kind * 9);
        const plane = (pts, style) => fill(g, style, () => { pts.forEach(([px, py], i) => g[i ? 'lineTo' : 'moveTo'](px * s, py * s)); g.closePath(); });
        plane([[-1, -0.8], [1, -0.8], [0.5, 0], [-0.5, 0]], '#8f6232');
        plane([[-1, 0.8], [1, 0.8], [0.5, 0], [-0.5, 0]], '#b98645');
        plane([[-1, -0.8], [-0.5, 0], [-1, 0.8]], '#a37339');
        plane([[1, -0.8], [0.5, 0], [1, 0.8]], '#7a5128');
        g.beginPath(); g.moveTo(-0.5 * s, 0); g.lineTo(0.5 * s, 0); stroke(g, '#e8c07a', 2);
        g.restore();
      } else if (!it.big) {
        fill(g, T.edge, () => g.ellipse(x, y, rad, 0.8 * rad, it.kind * 3, 0, TAU));
        fill(g, T.bank, () => g.ellipse(x - 1.5, y - 2, 0.78 * rad, 0.56 * rad, it.kind * 3, 0, TAU));
      }
    }

    g.lineCap = 'round'; g.lineJoin = 'round';
    for (const [width, style, alpha, down] of [[64, 'rgba(0,0,0,.28)', 1, 3], [58, T.edge, 1, 0], [55, T.bank, 1, 0],
      [50, T.edge, 1, 0], [47, T.water[0], 1, 0], [34, T.water[1], 0.5, 0], [16, T.water[1], 0.35, 0]]) {
      for (const p of level.paths) {
        g.save(); g.translate(0, down); g.globalAlpha = alpha; trace(g, p, -lead(p), p.len); stroke(g, style, width); g.restore();
      }
    }
    const { stones, poles } = R.stonesAndPoles(level, mx, my);
    for (const st of stones) {
      g.globalAlpha = st.alpha;
      fill(g, st.fill, () => g.ellipse(st.x, st.y, st.w, 0.7 * st.w, st.turn, 0, TAU));
    }
    g.globalAlpha = 1;
    [[70, T.edge], [67, T.bank], [63, T.edge], [61, T.water[0]]].forEach(([r, style]) => { blob(g, r); g.fillStyle = style; g.fill(); });
    let gr = g.createRadialGradient(sx, sy, 10, sx, sy, 62);
    gr.addColorStop(0, T.water[1]); gr.addColorStop(1, 'rgba(0,0,0,0)');
    blob(g, 60); g.fillStyle = gr; g.fill();
    for (let i = 0; i < 5; i++) {
      const px = sx + 55 * Math.cos(1.3 * i + 0.4), py = sy + 55 * Math.sin(1.3 * i + 0.4), r = 6 + 2 * (i % 3);
      fill(g, T.tree[1], () => { g.moveTo(px, py); g.arc(px, py, r, i + 0.35, i + TAU - 0.35); g.closePath(); });
      g.beginPath();
      for (let j = 1; j <= 5; j++) { const v = i + 0.35 + j * (TAU - 0.7) / 6; g.moveTo(px, py); g.lineTo(px + 0.85 * r * Math.cos(v), py + 0.85 * r * Math.sin(v)); }
      stroke(g, T.tree[0], 1);
    }
    g.save(); g.translate(640, 360); g.scale(VW / SV.W, VH / SV.H); g.translate(-640, -360);
    gr = g.createRadialGradient(640, 360, 330, 640, 360, 790);
    gr.addColorStop(0, 'rgba(4,4,20,0)'); gr.addColorStop(1, level.glow ? 'rgba(4,4,20,0.4)' : 'rgba(4,4,20,0.62)');
    g.fillStyle = gr; g.fillRect(0, 0, SV.W, SV.H); g.restore();

    let bridges = null, pole = 0;
    if (level.paths.some((p) => p.bridges.length || lead(p) > 0)) {
      bridges = canvas(base.width, base.height);
      const b = bridges.getContext('2d');
      b.scale(k, k); b.translate(mx, my); b.lineCap = 'round'; b.lineJoin = 'round';
      const bridge = (p, a, e) => {
        b.save(); b.translate(0, 5); trace(b, p, a, e); b.lineCap = 'butt'; stroke(b, 'rgba(0,0,0,.4)', 70); b.restore();
        for (let i = 0; a + 8.5 * i <= e; i++) {
          const { w, c, lash } = poles[pole++], q = p.at(a + 8.5 * i);
          b.save(); b.translate(q.x, q.y); b.rotate(Math.atan2(q.ty, q.tx));
          const lg = b.createLinearGradient(-4.5, 0, 4.5, 0);
          [[0, 0.42, 0.30, 0.16], [0.4, 1.15, 0.86, 0.48], [1, 0.40, 0.26, 0.14]].forEach(([o, r, gg, bb]) => lg.addColorStop(o, `rgb(${r * c},${gg * c},${bb * c})`));
          fill(b, lg, () => b.roundRect(-4.4, -w, 8.8, 2 * w, 3));
          b.fillStyle = 'rgba(50,26,10,.6)';
          lash.forEach((q0) => b.fillRect(-4.4, q0, 8.8, 1.4));
          b.restore();
        }
        for (const side of [-28, 28]) {
          const at = [];
          for (let s = a; s < e; s += 6) at.push(s);
          at.push(e);
          b.beginPath();
          at.forEach((s, i) => { const q = p.at(s); b[i ? 'lineTo' : 'moveTo'](q.x - q.ty * side, q.y + q.tx * side); });
          stroke(b, '#3a1d0c', 5); stroke(b, '#d7a85a', 2.4);
        }
      };
      for (const p of level.paths) {
        p.bridges.forEach((br) => bridge(p, br[0] - 6, br[1] + 6));
        if (lead(p) > 0) bridge(p, -66, SV.CUA_SONG);
      }
      b.lineCap = 'butt';
      for (const p of level.paths) {
        for (const br of p.bridges) {
          const o = p.at((br[0] + br[1]) / 2);
          for (const over of level.paths) {
            for (let s = 0; s < over.len; s += 4) {
              const q = over.at(s);
              if (over.covered(s) || SV.dai(q.x - o.x, q.y - o.y) > 5) continue;
              for (const [width, style, half] of [[64, 'rgba(0,0,0,.35)', 60], [58, T.edge, 64], [55, T.bank, 64], [50, T.edge, 68], [47, T.water[0], 74]]) {
                trace(b, over, s - half, s + half); stroke(b, style, width);
              }
              trace(b, over, s - 74, s + 74); b.globalAlpha = 0.5; stroke(b, T.water[1], 34); b.globalAlpha = 1;
              s += 160;
            }
          }
        }
      }
    }

    let light = null;
    if (level.glow) {
      const huts = R.decorations(level, mx, my, field.clear).items.filter((it) => it.big && it.kind >= 0.8);
      const { lamps } = R.night(level, mx, my, field.clear, huts);
      for (const l of lamps.filter((l) => !l.hut)) {
        for (const [count, len, wid, style] of [[8, 10.5, 4.6, '#d9557f'], [6, 7, 4, '#ffb3c6']]) {
          for (let i = 0; i < count; i++) {
            g.save(); g.translate(l.x, l.y); g.rotate(TAU * i / count + wid);
            fill(g, style, () => { g.moveTo(1, 0); g.quadraticCurveTo(len / 2, -wid, len, 0); g.quadraticCurveTo(len / 2, wid, 1, 0); });
            g.restore();
          }
        }
      }
      light = canvas(Math.floor(VW / 8), Math.floor(VH / 8));
      const l = light.getContext('2d'), moon = { night: '62,74,168', harvest: '84,62,140', jade: '38,84,142', dusk: '92,56,158', mist: '52,72,150' };
      l.fillStyle = `rgb(${moon[level.theme]})`; l.fillRect(0, 0, light.width, light.height);
      l.globalCompositeOperation = 'lighter';
      gr = l.createRadialGradient(0.2 * light.width, 0, 0, 0.2 * light.width, 0, 0.75 * light.width);
      gr.addColorStop(0, 'rgba(120,140,200,.42)'); gr.addColorStop(1, 'rgba(120,140,200,0)');
      l.fillStyle = gr; l.fillRect(0, 0, light.width, light.height);
      l.scale(0.125, 0.125); l.translate(mx, my);
      lamps.forEach((lp) => SV.drawLight(l, lp.x, lp.y, SV.LAMP, lp.r, 0.8));
    }
    return { base, bridges, light };
  };

  window.REF = R;
}

before(async () => {
  site = await openPage('test/page/art.html');
  page = site.page;
  await page.addScriptTag({ content: `(${reference})();` });
  await page.evaluate(() => {
    const P = CanvasRenderingContext2D.prototype;
    for (const name of ['putImageData', 'ellipse', 'arc', 'roundRect', 'fillRect', 'drawImage']) {
      const real = P[name];
      P[name] = function (...args) {
        if (window.rec) window.rec.push({ name, args, canvas: this.canvas, alpha: this.globalAlpha, m: this.getTransform() });
        return real.apply(this, args);
      };
    }
    window.record = (fn) => { window.rec = []; try { fn(); } finally { var r = window.rec; window.rec = null; } return r; };
    // A river that zigzags over the whole board leaves little room for anything.
    const zig = [[-40, 40]];
    for (let i = 0; i < 9; i++) zig.push([i % 2 ? 40 : 1240, 40 + 80 * i], [i % 2 ? 40 : 1240, 120 + 80 * i]);
    window.crowded = { index: 7, theme: 'mist', shooter: [640, 360], paths: [new SV.Path(zig)], glow: true };
  });
});

after(async () => { await site?.close(); });

test('every lantern sheet pixel follows the per-pixel rule, for all six colours over the turn', async () => {
  const bad = await page.evaluate(() => {
    const g = SV.makeCanvas(8, 8).getContext('2d'), out = [];
    for (let k = 0; k < 6; k++) {
      // The sheet as drawn, a canvas or its bitmap copy, read through a one-to-one copy.
      const sheet = record(() => SV.drawBall(g, 4, 4, k, 0, 0)).find((c) => c.name === 'drawImage').args[0];
      const read = SV.makeCanvas(3680, 92).getContext('2d');
      read.drawImage(sheet, 0, 0);
      const d = read.getImageData(0, 0, 3680, 92).data;
      for (const f of [0, 9, 22, 39]) {
        for (let py = 0; py < 92; py++) {
          for (let px = 0; px < 92; px++) {
            const want = REF.sheetPixel(k, f, px, py), o = 4 * (py * 3680 + f * 92 + px);
            // The canvas keeps its pixels premultiplied, so only opaque pixels keep their colour exactly.
            const got = want[3] === 255 ? Array.from(d.slice(o, o + 4)) : [want[0], want[1], want[2], d[o + 3]];
            if (String(got) !== String(want) && out.length < 5) out.push({ k, f, px, py, want, got });
          }
        }
      }
    }
    return out;
  });
  assert.deepEqual(bad, []);
});

test('the terrain follows the per-pixel rule over a distance field searched in full, margins or not', async () => {
  const res = await page.evaluate(() => [[22, 0, 0], [3, 120, 60], [37, 480, 260], ['crowded', 0, 0]].map(([i, mx, my]) => {
    const lv = i === 'crowded' ? crowded : SV.artLevel(i, false);
    const put = record(() => SV.bakeScene(lv, 1, mx, my)).find((c) => c.name === 'putImageData').args[0];
    const field = REF.field(lv, mx, my), H = put.height, W = put.width;
    let wrong = 0;
    for (const y0 of [0, 301, H - 9]) {
      const want = REF.terrain(lv, mx, my, field, y0, y0 + 9);
      for (let o = 0; o < want.length; o++) if (put.data[4 * W * y0 + o] !== want[o]) wrong++;
    }
    return { i, size: [W, H], wrong };
  }));
  for (const r of res) {
    const [mx, my] = r.i === 37 ? [480, 260] : r.i === 3 ? [120, 60] : [0, 0];
    assert.deepEqual(r, { i: r.i, size: [W + 2 * mx, H + 2 * my], wrong: 0 });
  }
});

test('decorations, stones, bridge poles and the night layer take their random draws in order', async () => {
  const res = await page.evaluate(() => [[22, true, 0, 0], [12, true, 40, 20], [3, false, 120, 60], [38, true, 0, 130],
    [37, false, 0, 0], ['crowded', true, 0, 0]].map(([i, glow, mx, my]) => {
    const lv = i === 'crowded' ? crowded : SV.artLevel(i, glow);
    let sc;
    const calls = record(() => { sc = SV.bakeScene(lv, 1, mx, my); });
    const field = REF.field(lv, mx, my), dec = REF.decorations(lv, mx, my, field.clear), sp = REF.stonesAndPoles(lv, mx, my);
    const near = (a, b) => a.length === b.length && a.every((v, j) => Math.abs(v - b[j]) < 1e-9);
    const onBase = calls.filter((c) => c.canvas === sc.base);
    // A decoration's shadow is the only unturned ellipse of radii 1.05r by 0.9r, 5 right and 7 below it.
    const shadows = onBase.filter((c) => c.name === 'ellipse' && c.args[4] === 0 && Math.abs(c.args[2] / c.args[3] - 1.05 / 0.9) < 1e-9)
      .map((c) => [c.args[0] - 5, c.args[1] - 7]);
    const discs = onBase.filter((c) => c.name === 'arc' && c.alpha !== 1).map((c) => c.args.slice(0, 3));
    // A stone is the only ellipse drawn at an alpha of its own, 0.5 to 1.
    const stones = onBase.filter((c) => c.name === 'ellipse' && c.alpha >= 0.5 && c.alpha < 1)
      .map((c) => [c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.alpha]);
    const poles = calls.filter((c) => c.name === 'roundRect').map((c) => -c.args[1]);
    const lashes = calls.filter((c) => c.name === 'fillRect' && c.args[3] === 1.4).map((c) => c.args[1]);
    const huts = dec.items.filter((it) => it.big && it.kind >= 0.8);
    const night = sc.night && REF.night(lv, mx, my, field.clear, huts);
    return {
      i,
      items: dec.items.length,
      decorations: shadows.length === dec.items.length && dec.items.every((it, j) => near(shadows[j], [it.x, it.y])),
      trees: discs.length === dec.discs.length && dec.discs.every((d, j) => near(discs[j], d)),
      stones: stones.length > 0 && stones.length === sp.stones.length &&
        sp.stones.every((s, j) => near(stones[j], [s.x, s.y, s.w, 0.7 * s.w, s.turn, s.alpha])),
      poles: near(poles, sp.poles.map((p) => p.w)) && near(lashes, sp.poles.flatMap((p) => p.lash)),
      lamps: !night || JSON.stringify(sc.night.lamps) === JSON.stringify(night.lamps),
      stars: !night || JSON.stringify(sc.night.stars) === JSON.stringify(night.stars),
    };
  }));
  for (const r of res) {
    assert.deepEqual({ ...r, items: 0 }, { i: r.i, items: 0, decorations: true, trees: true, stones: true, poles: true, lamps: true, stars: true });
  }
  // The crowded board gives up after its 920 tries with fewer than the 46 items asked for.
  const crowded = res.find((r) => r.i === 'crowded');
  assert.ok(crowded.items > 0 && crowded.items < 46, `${crowded.items} items`);
});

test('whole bakes, day and night, with margins and at scales 1 to 2, match a plain drawing of every step pixel for pixel', async () => {
  const res = await page.evaluate(() => [[22, true, 1, 0, 0], [3, true, 1.5, 120, 60], [12, false, 2, 0, 40], [34, false, 1, 0, 0]]
    .map(([i, glow, k, mx, my]) => {
      const lv = SV.artLevel(i, glow), got = SV.bakeScene(lv, k, mx, my), want = REF.bake(lv, k, mx, my);
      const differ = (a, b) => {
        if (!a || !b) return a === b ? 0 : 'missing';
        if (a.width !== b.width || a.height !== b.height) return 'size';
        const da = a.getContext('2d').getImageData(0, 0, a.width, a.height).data, db = b.getContext('2d').getImageData(0, 0, b.width, b.height).data;
        let n = 0;
        for (let j = 0; j < da.length; j++) if (da[j] !== db[j]) n++;
        return n;
      };
      return { i, base: differ(got.base, want.base), bridges: differ(got.bridges, want.bridges), light: differ(got.night && got.night.light, want.light) };
    }));
  for (const r of res) assert.deepEqual(r, { i: r.i, base: 0, bridges: 0, light: 0 });
});
