// The baked river scenes, drawn once a level and copied every frame: the scene themes, the
// path tracer, and the bake itself (terrain, decorations, river, pond, bridges, night lamps
// and light map), whole or in slices across frames. Reads the river paths of the level
// records; never touches the rules' state.
import { H, W, clamp, dai, rng } from '../rules/path.js';
import { disc, drawLight, LAMP, makeCanvas, step, TAU } from './art.js';

// ---------------------------------------------------------------- scene themes

export const THEMES = {
  night: { land: ['#14303a', '#1b3f41', '#17373f', '#24504a', '#1d4650'], paddy: '#2c6576', edge: '#081820',
    lip: '#5c9a8a', bank: '#6f7f78', water: ['#0a1c3c', '#123a66'], foam: '160,215,255', tree: ['#123a35', '#2d6a55'] },
  harvest: { land: ['#a8772a', '#bb8a34', '#966622', '#c99b42', '#7f6a2c'], paddy: '#d9b45c', edge: '#4e2f10',
    lip: '#f2d488', bank: '#e3cf9c', water: ['#08333f', '#0f5a60'], foam: '200,255,235', tree: ['#4d5a1d', '#8b9a3a'] },
  jade: { land: ['#1f6b45', '#2a7e4e', '#195a3f', '#389257', '#23714e'], paddy: '#63b48a', edge: '#0a2f25',
    lip: '#a4dd8f', bank: '#cfd8ab', water: ['#07283f', '#0d4c68'], foam: '190,245,255', tree: ['#0f4a32', '#3fa05d'] },
  dusk: { land: ['#5a2f4e', '#6d3a52', '#4b2848', '#834754', '#613553'], paddy: '#c4705f', edge: '#26102a',
    lip: '#f0a27a', bank: '#d9a78c', water: ['#1a1440', '#3a2a6c'], foam: '255,205,190', tree: ['#3a1d40', '#8c4a62'] },
  mist: { land: ['#4d7278', '#5d8486', '#456970', '#6f9690', '#557c82'], paddy: '#a5c4bf', edge: '#213e48',
    lip: '#c9e0d2', bank: '#dfe6d6', water: ['#0c2844', '#1c4b70'], foam: '215,240,255', tree: ['#2c525a', '#6e9a8c'] },
};
// The night's ambient tint, multiplied over the scene through the light map.
var MOON = { night: [62, 74, 168], harvest: [84, 62, 140], jade: [38, 84, 142], dusk: [92, 56, 158], mist: [52, 72, 150] };
// The light map's pixels per board unit. Its lamp pools (62 and 78 units) are smooth at an
// eighth, and the page redraws and rasterises the map every night frame.
var LIGHT = 0.125;
export const CUA_SONG = 14;

// A layer's colour: a theme field ('edge', 'water0'...) or a literal CSS colour.
function ink(T, name) {
  if (name === 'water0') return T.water[0];
  if (name === 'water1') return T.water[1];
  return Object.prototype.hasOwnProperty.call(T, name) ? T[name] : name;
}

function rgbOf(hex) {
  return [parseInt(hex.slice(1, 3), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(5, 7), 16)];
}

// Value noise: a table of 4096 seeded values on a hashed integer lattice.
function noise2(seed) {
  var r = rng(seed), table = new Float32Array(4096);
  for (var i = 0; i < 4096; i++) table[i] = r();
  return table;
}

// Per-coordinate lattice offset and smoothed weight of one noise axis, so that the
// per-pixel loop only looks values up. `mul` is the lattice hash factor (73 or 1511).
function noiseAxis(count, first, div, add, mul) {
  var base = new Int32Array(count), w = new Float64Array(count);
  for (var i = 0; i < count; i++) {
    var v = (i + first) / div + add, f = Math.floor(v), u = v - f;
    base[i] = f * mul;
    w[i] = u * u * (3 - 2 * u);
  }
  return { base: base, w: w };
}

// One row of value noise: the columns' lattice offsets and weights, the row's own.
function noiseRow(tab, col, rj, rv, W, out) {
  var cb = col.base, cw = col.w, last = NaN, a = 0, ba = 0, c = 0, dc = 0;
  for (var i = 0; i < W; i++) {
    var ci = cb[i] + rj, u = cw[i];
    // Neighbouring pixels share a lattice cell: its four values are looked up once.
    if (ci !== last) {
      last = ci;
      a = tab[ci & 4095]; ba = tab[(ci + 73) & 4095] - a;
      c = tab[(ci + 1511) & 4095]; dc = tab[(ci + 1584) & 4095] - c;
    }
    var top = a + ba * u, bot = c + dc * u;
    out[i] = top + (bot - top) * rv;
  }
}

// ---------------------------------------------------------------- path tracing

var scratch = { x: 0, y: 0, tx: 0, ty: 0 };

export function tracePath(g, p, a, b) {
  if (a === undefined) a = 0;
  if (b === undefined) b = p.len;
  var q = p.at(a, scratch);
  g.beginPath();
  g.moveTo(q.x, q.y);
  for (var i = 1; a + 6 * i < b; i++) {
    q = p.at(a + 6 * i, scratch);
    g.lineTo(q.x, q.y);
  }
  q = p.at(b, scratch);
  g.lineTo(q.x, q.y);
}

// ---------------------------------------------------------------- scene baking

function leadIn(p, mx, my) {
  var s = 0, q = p.at(0, scratch);
  while (s < 900 && q.x > -mx - 50 && q.x < W + mx + 50 && q.y > -my - 50 && q.y < H + my + 50) {
    s += 10;
    q = p.at(-s, scratch);
  }
  return s;
}

// Distance from each 8-unit grid point to the nearest river sample or the pond's rim.
function distanceField(level, lead, mx, my, gw, gh) {
  var sx = level.shooter[0], sy = level.shooter[1], px = [], py = [];
  level.paths.forEach(function (p) {
    for (var i = 0; i < p.n; i += 7) { px.push(p.xs[i]); py.push(p.ys[i]); }
    for (var d = 14, L = lead.get(p); d <= L; d += 14) {
      var q = p.at(-d, scratch);
      px.push(q.x); py.push(q.y);
    }
  });
  // Samples bucketed in 64-unit cells, searched in growing rings around each grid point:
  // a ring is only opened while it could hold a sample nearer than the best so far.
  var n = px.length, CS = 64, x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity, k;
  for (k = 0; k < n; k++) {
    x0 = Math.min(x0, px[k]); x1 = Math.max(x1, px[k]);
    y0 = Math.min(y0, py[k]); y1 = Math.max(y1, py[k]);
  }
  var bw = Math.floor((x1 - x0) / CS) + 1, bh = Math.floor((y1 - y0) / CS) + 1;
  var start = new Int32Array(bw * bh + 1), cellOf = new Int32Array(n);
  for (k = 0; k < n; k++) {
    cellOf[k] = Math.floor((py[k] - y0) / CS) * bw + Math.floor((px[k] - x0) / CS);
    start[cellOf[k] + 1]++;
  }
  for (k = 0; k < bw * bh; k++) start[k + 1] += start[k];
  var fill = start.slice(0, bw * bh), ax = new Float64Array(n), ay = new Float64Array(n);
  for (k = 0; k < n; k++) { var at = fill[cellOf[k]]++; ax[at] = px[k]; ay[at] = py[k]; }

  var field = new Float32Array(gw * gh);
  for (var j = 0; j < gh; j++) {
    var y = 8 * j - my, by = Math.floor((y - y0) / CS);
    for (var i = 0; i < gw; i++) {
      var x = 8 * i - mx, bx = Math.floor((x - x0) / CS), dx, dy, best = Infinity;
      var rmax = Math.max(Math.abs(bx), Math.abs(bx - bw + 1), Math.abs(by), Math.abs(by - bh + 1));
      // The square root is monotonic, so the nearest sample is found on squares.
      for (var r = 0; r <= rmax && !(best <= (r - 1) * (r - 1) * CS * CS && r > 0); r++) {
        for (var cy = Math.max(0, by - r); cy <= Math.min(bh - 1, by + r); cy++) {
          var edgeRow = cy === by - r || cy === by + r;
          for (var cx = Math.max(0, bx - r); cx <= Math.min(bw - 1, bx + r); cx++) {
            if (!edgeRow && cx !== bx - r && cx !== bx + r) continue;
            for (k = start[cy * bw + cx], at = start[cy * bw + cx + 1]; k < at; k++) {
              dx = x - ax[k]; dy = y - ay[k];
              var d2 = dx * dx + dy * dy;
              if (d2 < best) best = d2;
            }
          }
        }
      }
      dx = x - sx; dy = y - sy;
      field[j * gw + i] = Math.min(dai(dx, dy) - 46, Math.sqrt(best));
    }
  }
  return field;
}

// A generator, pausing every 64 rows, so that a scene can be baked in slices across frames.
function* terrain(g, T, seed, field, gw, mx, my, W, H) {
  var Nh = noise2(seed), Ns = noise2(seed + 5), tone = rng(seed + 9);
  var bandR = new Float64Array(64), bandG = new Float64Array(64), bandB = new Float64Array(64);
  var paddy = new Uint8Array(64);
  for (var b = 0; b < 64; b++) {
    var c;
    if (tone() < 0.2) { c = rgbOf(T.paddy); paddy[b] = 1; }
    else c = rgbOf(T.land[Math.floor(5 * tone())]);
    bandR[b] = c[0]; bandG[b] = c[1]; bandB[b] = c[2];
  }
  var edge = rgbOf(T.edge), lip = rgbOf(T.lip);
  var eR = edge[0], eG = edge[1], eB = edge[2], lR = lip[0], lG = lip[1], lB = lip[2];
  // Noise axes: x = px - mx and y = py - my divided by each octave's scale.
  var cH1 = noiseAxis(W, -mx, 120, 0, 73), cH2 = noiseAxis(W, -mx, 46, 9, 73);
  var cS1 = noiseAxis(W, -mx, 60, 0, 73), cS2 = noiseAxis(W, -mx, 1.7, 0, 73);
  var cS3 = noiseAxis(W, -mx, 5, 0, 73), cS4 = noiseAxis(W, -mx, 70, 0, 73);
  var rH1 = noiseAxis(H, -my, 120, 0, 1511), rH2 = noiseAxis(H, -my, 46, 0, 1511);
  var rS1 = noiseAxis(H, -my, 60, 0, 1511), rS2 = noiseAxis(H, -my, 1.7, 0, 1511);
  var rS3 = noiseAxis(H, -my, 5, 0, 1511), rS4 = noiseAxis(H, -my, 9, 0, 1511);
  var img = g.createImageData(W, H), out = img.data, o = 0;
  var h1 = new Float64Array(W), h2 = new Float64Array(W), s1 = new Float64Array(W), s2 = new Float64Array(W);
  var s3 = new Float64Array(W), s4 = new Float64Array(W), fieldTop = new Float64Array(W), fieldBot = new Float64Array(W);
  for (var py = 0; py < H; py++) {
    if (py && (py & 63) === 0) yield;
    // One row of each octave first: tight loops that the engine keeps fast.
    noiseRow(Nh, cH1, rH1.base[py], rH1.w[py], W, h1);
    noiseRow(Nh, cH2, rH2.base[py], rH2.w[py], W, h2);
    noiseRow(Ns, cS1, rS1.base[py], rS1.w[py], W, s1);
    noiseRow(Ns, cS2, rS2.base[py], rS2.w[py], W, s2);
    noiseRow(Ns, cS3, rS3.base[py], rS3.w[py], W, s3);
    noiseRow(Ns, cS4, rS4.base[py], rS4.w[py], W, s4);
    // The distance field's two grid rows, blended along x, serve eight pixel rows.
    if ((py & 7) === 0) {
      var row0 = (py >> 3) * gw;
      for (var px = 0; px < W; px++) {
        var i0 = row0 + (px >> 3), fx = (px & 7) / 8, g00 = field[i0], g01 = field[i0 + gw];
        fieldTop[px] = g00 + (field[i0 + 1] - g00) * fx;
        fieldBot[px] = g01 + (field[i0 + gw + 1] - g01) * fx;
      }
    }
    var fy = (py & 7) / 8;
    for (px = 0; px < W; px++) {
      var top = fieldTop[px], dd = top + (fieldBot[px] - top) * fy;
      var h = dd / 27 + 2.6 * h1[px] + 0.55 * h2[px] + 4;
      // h stays above 2.3 (the field is at least -46), so truncation is the floor.
      var band = h | 0, f = h - band;
      band &= 63;
      var m = 0.94 + 0.16 * s1[px] + 0.07 * (s2[px] - 0.5);
      if (paddy[band]) m += 0.25 * step(0.75, 0.95, s4[px]);
      else m += 0.05 * Math.sin(31 * f) * (0.5 + s3[px]);
      var dark = f < 0.17 ? 0.75 * (1 - f / 0.17) : 0;
      var lite = f > 0.88 ? 0.5 * (f - 0.88) / 0.12 : 0;
      var v = bandR[band] * m; v += (eR - v) * dark; out[o] = v + (lR - v) * lite;
      v = bandG[band] * m; v += (eG - v) * dark; out[o + 1] = v + (lG - v) * lite;
      v = bandB[band] * m; v += (eB - v) * dark; out[o + 2] = v + (lB - v) * lite;
      out[o + 3] = 255;
      o += 4;
    }
  }
  return img;
}

export function ellipse(g, x, y, rx, ry, turn, fill) {
  g.beginPath();
  g.ellipse(x, y, rx, ry, turn, 0, TAU);
  g.fillStyle = fill;
  g.fill();
}

export function fillDisc(g, x, y, r, fill) {
  g.fillStyle = fill;
  disc(g, x, y, r);
}

function polygon(g, pts, fill) {
  g.beginPath();
  g.moveTo(pts[0], pts[1]);
  for (var i = 2; i < pts.length; i += 2) g.lineTo(pts[i], pts[i + 1]);
  g.closePath();
  g.fillStyle = fill;
  g.fill();
}

// Trees, leaf huts and rocks in a rectangle, back to front; returns the huts.
function scatter(g, T, clear, r, n, x0, y0, x1, y1) {
  var items = [];
  for (var tries = 0; tries < 20 * n && items.length < n; tries++) {
    var x = x0 + r() * (x1 - x0), y = y0 + r() * (y1 - y0), big = r() < 0.55;
    var rad = big ? 15 + 10 * r() : 8;
    if (clear(x, y) < 40 + rad) continue;
    var ok = true;
    for (var i = 0; i < items.length && ok; i++) {
      var q = items[i], near = (q.rad + rad) * (q.big && big ? 0.95 : 1.4);
      if (dai(q.x - x, q.y - y) < near) ok = false;
    }
    if (ok) items.push({ x: x, y: y, big: big, rad: rad, kind: r() });
  }
  items.sort(function (a, b) { return a.y - b.y; });
  var huts = [];
  items.forEach(function (it) {
    var x = it.x, y = it.y, rad = it.rad;
    ellipse(g, x + 5, y + 7, 1.05 * rad, 0.9 * rad, 0, 'rgba(0,0,0,.3)');
    if (it.big && it.kind < 0.8) {
      for (var i = 0; i < 26; i++) {
        var a = r() * TAU, m = Math.sqrt(r()) * rad * 0.85 * (1 - i / 60);
        g.globalAlpha = i < 20 ? 0.92 : 0.35;
        fillDisc(g, x + m * Math.cos(a) - 0.12 * i, y + m * Math.sin(a) - 0.2 * i, rad * (0.42 - 0.008 * i),
          i < 8 ? T.tree[0] : i < 20 ? T.tree[1] : T.lip);
      }
      g.globalAlpha = 1;
    } else if (it.big) {
      var s = 0.95 * rad;
      g.save();
      g.translate(x, y);
      g.rotate(it.kind * 9);
      polygon(g, [-s, -0.8 * s, s, -0.8 * s, 0.5 * s, 0, -0.5 * s, 0], '#8f6232');
      polygon(g, [-s, 0.8 * s, s, 0.8 * s, 0.5 * s, 0, -0.5 * s, 0], '#b98645');
      polygon(g, [-s, -0.8 * s, -0.5 * s, 0, -s, 0.8 * s], '#a37339');
      polygon(g, [s, -0.8 * s, 0.5 * s, 0, s, 0.8 * s], '#7a5128');
      g.beginPath();
      g.moveTo(-0.5 * s, 0);
      g.lineTo(0.5 * s, 0);
      g.strokeStyle = '#e8c07a';
      g.lineWidth = 2;
      g.stroke();
      g.restore();
      huts.push(it);
    } else {
      ellipse(g, x, y, rad, 0.8 * rad, it.kind * 3, T.edge);
      ellipse(g, x - 1.5, y - 2, 0.78 * rad, 0.56 * rad, it.kind * 3, T.bank);
    }
  });
  return huts;
}

function blob(g, x, y, r) {
  g.beginPath();
  for (var i = 0; i <= 40; i++) {
    var a = TAU * i / 40, rr = r * (1 + 0.035 * Math.sin(3 * a + 1) + 0.02 * Math.sin(7 * a));
    if (i) g.lineTo(x + rr * Math.cos(a), y + rr * Math.sin(a));
    else g.moveTo(x + rr * Math.cos(a), y + rr * Math.sin(a));
  }
  g.closePath();
}

function pad(g, x, y, r, a, T) {
  g.beginPath();
  g.moveTo(x, y);
  g.arc(x, y, r, a + 0.35, a + TAU - 0.35);
  g.closePath();
  g.fillStyle = T.tree[1];
  g.fill();
  g.beginPath();
  for (var i = 1; i <= 5; i++) {
    var v = a + 0.35 + i * (TAU - 0.7) / 6;
    g.moveTo(x, y);
    g.lineTo(x + 0.85 * r * Math.cos(v), y + 0.85 * r * Math.sin(v));
  }
  g.strokeStyle = T.tree[0];
  g.lineWidth = 1;
  g.stroke();
}

function bridge(g, p, a, b, r) {
  var q = scratch, s;
  g.save();
  g.translate(0, 5);
  tracePath(g, p, a, b);
  g.lineCap = 'butt';
  g.lineWidth = 70;
  g.strokeStyle = 'rgba(0,0,0,.4)';
  g.stroke();
  g.restore();
  for (var i = 0; (s = a + 8.5 * i) <= b; i++) {
    var w = 36 + 4 * r(), c = 150 + 50 * r();
    p.at(s, q);
    g.save();
    g.translate(q.x, q.y);
    g.rotate(Math.atan2(q.ty, q.tx));
    var gr = g.createLinearGradient(-4.5, 0, 4.5, 0);
    gr.addColorStop(0, 'rgb(' + 0.42 * c + ',' + 0.30 * c + ',' + 0.16 * c + ')');
    gr.addColorStop(0.4, 'rgb(' + 1.15 * c + ',' + 0.86 * c + ',' + 0.48 * c + ')');
    gr.addColorStop(1, 'rgb(' + 0.40 * c + ',' + 0.26 * c + ',' + 0.14 * c + ')');
    g.beginPath();
    g.roundRect(-4.4, -w, 8.8, 2 * w, 3);
    g.fillStyle = gr;
    g.fill();
    g.fillStyle = 'rgba(50,26,10,.6)';
    g.fillRect(-4.4, -14 + 8 * r(), 8.8, 1.4);
    g.fillRect(-4.4, 12 + 8 * r(), 8.8, 1.4);
    g.restore();
  }
  [-28, 28].forEach(function (side) {
    g.beginPath();
    for (var j = 0, s = a; ; j++, s = a + 6 * j) {
      if (s > b) s = b;
      p.at(s, q);
      if (j) g.lineTo(q.x - q.ty * side, q.y + q.tx * side);
      else g.moveTo(q.x - q.ty * side, q.y + q.tx * side);
      if (s >= b) break;
    }
    g.strokeStyle = '#3a1d0c';
    g.lineWidth = 5;
    g.stroke();
    g.strokeStyle = '#d7a85a';
    g.lineWidth = 2.4;
    g.stroke();
  });
}

// Where a river runs over another, the upper one crosses the bridge in a water trough.
var TROUGH = [[64, 'rgba(0,0,0,.35)', 60], [58, 'edge', 64], [55, 'bank', 64], [50, 'edge', 68], [47, 'water0', 74]];
function troughs(g, T, paths) {
  var o = { x: 0, y: 0, tx: 0, ty: 0 }, q = scratch;
  g.lineCap = 'butt';
  paths.forEach(function (p) {
    p.bridges.forEach(function (br) {
      p.at((br[0] + br[1]) / 2, o);
      paths.forEach(function (over) {
        for (var s = 0; s < over.len; s += 4) {
          if (over.covered(s)) continue;
          over.at(s, q);
          if (dai(q.x - o.x, q.y - o.y) > 5) continue;
          var c = s;
          TROUGH.forEach(function (L) {
            tracePath(g, over, c - L[2], c + L[2]);
            g.lineWidth = L[0];
            g.strokeStyle = ink(T, L[1]);
            g.stroke();
          });
          tracePath(g, over, c - 74, c + 74);
          g.globalAlpha = 0.5;
          g.lineWidth = 34;
          g.strokeStyle = T.water[1];
          g.stroke();
          g.globalAlpha = 1;
          s += 160;
        }
      });
    });
  });
  g.lineCap = 'round';
}

// Begins a new canvas path: one petal along +x, from `from` out to `len`, `wid` to each side
// of its middle at the curves' controls. Shared with the renderer's floating lotus.
export function tracePetal(g, from, len, wid) {
  g.beginPath();
  g.moveTo(from, 0);
  g.quadraticCurveTo(len / 2, -wid, len, 0);
  g.quadraticCurveTo(len / 2, wid, from, 0);
}

var PETALS = [[8, 10.5, 4.6, '#d9557f'], [6, 7, 4, '#ffb3c6']];
function lotusLantern(g, x, y) {
  PETALS.forEach(function (ring) {
    var count = ring[0], len = ring[1], wid = ring[2];
    g.fillStyle = ring[3];
    for (var i = 0; i < count; i++) {
      g.save();
      g.translate(x, y);
      g.rotate(TAU * i / count + wid);
      tracePetal(g, 1, len, wid);
      g.fill();
      g.restore();
    }
  });
}

// Night layer: hut doors and lotus lanterns as lamps, stars on the water, the light map.
function lanterns(g, clear, r, huts, level, lead, mx, my, VW, VH) {
  var lamps = [], stars = [], q = scratch;
  huts.forEach(function (h) { lamps.push({ x: h.x, y: h.y, r: 78, hut: true, p: TAU * r() }); });
  level.paths.forEach(function (p) {
    for (var s = 60 - lead.get(p); s < p.len - 60; s += 120 + 130 * r()) {
      var side = r() < 0.5 ? -1 : 1;
      p.at(s, q);
      var x = q.x - q.ty * side * 39, y = q.y + q.tx * side * 39;
      if (x < 12 - mx || x > W - 12 + mx || y < 66 - my || y > H - 12 + my || clear(x, y) < 33) continue;
      if (lamps.some(function (l) { return dai(l.x - x, l.y - y) < 80; })) continue;
      lamps.push({ x: x, y: y, r: 62, p: TAU * r() });
      lotusLantern(g, x, y);
    }
  });
  for (var tries = 0; tries < 400 && stars.length < VW * VH / 9000; tries++) {
    var x = r() * VW - mx, y = r() * VH - my;
    if (clear(x, y) > 34) stars.push({ x: x, y: y, p: TAU * r(), v: 0.7 + 1.8 * r(), s: 0.8 + 1.3 * r() });
  }
  var light = makeCanvas(Math.floor(VW * LIGHT), Math.floor(VH * LIGHT)), l = light.getContext('2d');
  var moon = MOON[level.theme];
  l.fillStyle = 'rgb(' + moon[0] + ',' + moon[1] + ',' + moon[2] + ')';
  l.fillRect(0, 0, light.width, light.height);
  l.globalCompositeOperation = 'lighter';
  var gr = l.createRadialGradient(0.2 * light.width, 0, 0, 0.2 * light.width, 0, 0.75 * light.width);
  gr.addColorStop(0, 'rgba(120,140,200,.42)');
  gr.addColorStop(1, 'rgba(120,140,200,0)');
  l.fillStyle = gr;
  l.fillRect(0, 0, light.width, light.height);
  l.scale(LIGHT, LIGHT);
  l.translate(mx, my);
  lamps.forEach(function (lp) { drawLight(l, lp.x, lp.y, LAMP, lp.r, 0.8); });
  return { lamps: lamps, stars: stars, light: light, scale: LIGHT };
}

var RIVER = [[64, 'rgba(0,0,0,.28)', 1, 3], [58, 'edge', 1, 0], [55, 'bank', 1, 0], [50, 'edge', 1, 0],
  [47, 'water0', 1, 0], [34, 'water1', 0.5, 0], [16, 'water1', 0.35, 0]];

// A level's scene at k pixels per board unit with margins mx, my: the baked images and what
// the renderer reads of them. bakeSlices does it in slices, each a few milliseconds, for a
// caller that bakes ahead across frames; bakeScene all at once.
export function bakeScene(level, k, mx, my) {
  var it = bakeSlices(level, k, mx, my), r;
  while (!(r = it.next()).done);
  return r.value;
}

export const bakeSlices = function* (level, k, mx, my) {
  mx = mx || 0; my = my || 0;
  var T = THEMES[level.theme], seed = 97 * level.index + 13;
  var VW = W + 2 * mx, VH = H + 2 * my, sx = level.shooter[0], sy = level.shooter[1];
  var paths = level.paths, lead = new Map();
  paths.forEach(function (p) { lead.set(p, leadIn(p, mx, my)); });

  var gw = Math.ceil(VW / 8) + 2, gh = Math.ceil(VH / 8) + 2;
  var field = distanceField(level, lead, mx, my, gw, gh);
  yield;
  function clear(x, y) {
    var i = clamp(Math.round((x + mx) / 8), 0, gw - 1), j = clamp(Math.round((y + my) / 8), 0, gh - 1);
    return field[j * gw + i];
  }

  var CW = Math.ceil(VW), CH = Math.ceil(VH);
  var base = makeCanvas(Math.floor(VW * k), Math.floor(VH * k)), g = base.getContext('2d');
  if (base.width === CW && base.height === CH) {
    // At one pixel per board unit the stretch is a plain copy.
    g.putImageData(yield* terrain(g, T, seed, field, gw, mx, my, CW, CH), 0, 0);
  } else {
    var flat = makeCanvas(CW, CH), fg = flat.getContext('2d');
    fg.putImageData(yield* terrain(fg, T, seed, field, gw, mx, my, CW, CH), 0, 0);
    yield;
    g.imageSmoothingEnabled = true;
    g.imageSmoothingQuality = 'high';
    g.drawImage(flat, 0, 0, base.width, base.height);
  }
  g.scale(k, k);
  g.translate(mx, my);

  var huts = scatter(g, T, clear, rng(seed + 1), 46, 14, 60, 1266, 710), r = rng(seed + 21);
  if (mx > 30) {
    var nx = Math.round(mx * VH / 16000);
    huts = huts.concat(scatter(g, T, clear, r, nx, -mx + 14, -my + 14, -14, 706 + my));
    huts = huts.concat(scatter(g, T, clear, r, nx, 1294, -my + 14, 1266 + mx, 706 + my));
  }
  if (my > 30) {
    var ny = Math.round(my * W / 16000);
    huts = huts.concat(scatter(g, T, clear, r, ny, 14, -my + 14, 1266, -14));
    huts = huts.concat(scatter(g, T, clear, r, ny, 14, 734, 1266, 706 + my));
  }

  yield;
  g.lineCap = 'round';
  g.lineJoin = 'round';
  RIVER.forEach(function (L) {
    g.save();
    g.translate(0, L[3]);
    g.globalAlpha = L[2];
    g.lineWidth = L[0];
    g.strokeStyle = ink(T, L[1]);
    paths.forEach(function (p) { tracePath(g, p, -lead.get(p), p.len); g.stroke(); });
    g.restore();
  });

  yield;
  r = rng(seed + 3);
  var q = scratch;
  paths.forEach(function (p) {
    for (var s = 10 - lead.get(p); s < p.len; s += 9 + 9 * r()) {
      var side = r() < 0.5 ? -1 : 1, w = 3 + 3.4 * r(), fill = r() < 0.5 ? T.bank : T.lip;
      g.globalAlpha = 0.5 + 0.5 * r();
      p.at(s, q);
      ellipse(g, q.x - q.ty * side * 27, q.y + q.tx * side * 27, w, 0.7 * w, Math.atan2(q.ty, q.tx), fill);
    }
  });
  g.globalAlpha = 1;

  [[70, T.edge], [67, T.bank], [63, T.edge], [61, T.water[0]]].forEach(function (ring) {
    blob(g, sx, sy, ring[0]);
    g.fillStyle = ring[1];
    g.fill();
  });
  var gr = g.createRadialGradient(sx, sy, 10, sx, sy, 62);
  gr.addColorStop(0, T.water[1]);
  gr.addColorStop(1, 'rgba(0,0,0,0)');
  blob(g, sx, sy, 60);
  g.fillStyle = gr;
  g.fill();
  for (var i = 0; i < 5; i++) {
    pad(g, sx + 55 * Math.cos(1.3 * i + 0.4), sy + 55 * Math.sin(1.3 * i + 0.4), 6 + 2 * (i % 3), i, T);
  }

  var night = !!level.glow;
  g.save();
  g.translate(W / 2, H / 2);
  g.scale(VW / W, VH / H);
  g.translate(-W / 2, -H / 2);
  gr = g.createRadialGradient(W / 2, H / 2, 330, W / 2, H / 2, 790);
  gr.addColorStop(0, 'rgba(4,4,20,0)');
  gr.addColorStop(1, night ? 'rgba(4,4,20,0.4)' : 'rgba(4,4,20,0.62)');
  g.fillStyle = gr;
  g.fillRect(0, 0, W, H);
  g.restore();

  yield;
  var bridges = null;
  var any = paths.some(function (p) { return p.bridges.length > 0 || lead.get(p) > 0; });
  if (any) {
    bridges = makeCanvas(base.width, base.height);
    var b = bridges.getContext('2d');
    b.scale(k, k);
    b.translate(mx, my);
    b.lineCap = 'round';
    b.lineJoin = 'round';
    paths.forEach(function (p) {
      p.bridges.forEach(function (br) { bridge(b, p, br[0] - 6, br[1] + 6, r); });
      if (lead.get(p) > 0) bridge(b, p, -66, CUA_SONG, r);
    });
    troughs(b, T, paths);
  }

  yield;
  return {
    base: base, bridges: bridges, theme: T, k: k, mx: mx, my: my, lead: lead,
    night: night ? lanterns(g, clear, rng(seed + 31), huts, level, lead, mx, my, VW, VH) : null,
  };
};
