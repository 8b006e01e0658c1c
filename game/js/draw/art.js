// art: everything drawn once and copied afterwards. The lantern colour table, the rolling
// sprite sheets and the glow, light and core stamps; the scene themes and the baked river
// scenes (terrain, decorations, river, pond, bridges, night lamps and light map); the path
// tracer; the basket boat and the otter; the type family and filled disc that every
// renderer module draws with; the level grid's thumbnails. Reads the river paths of the level
// records; never touches the rules' state.
import { H, R, W, clamp, dai, lerp, rng } from '../rules/path.js';
import { COOL } from '../rules/game.js';

var TAU = Math.PI * 2;

function step(a, b, v) {
  var t = (v - a) / (b - a);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

export function makeCanvas(w, h) {
  var c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

// The page's one type family, at a size in board units and a weight (800 unless given).
var FAMILY = 'px ui-rounded, system-ui, "Segoe UI", sans-serif';
export function font(size, weight) { return (weight || 800) + ' ' + size + FAMILY; }

// A disc in the context's current fill.
export function disc(g, x, y, r) {
  g.beginPath();
  g.arc(x, y, r, 0, TAU);
  g.fill();
}

// ---------------------------------------------------------------- colour table

// Two palettes of the same six colours, chosen in the settings; the rules only ever see the
// indexes. Classic is the river's own. Clear keeps every pair at least ΔE2000 20 apart under
// full protanopia, deuteranopia and tritanopia, by day and in its night light, and shows a
// symbol per colour (MARKS) over each lantern.
export const PALETTES = {
  classic: [
    { name: 'đỏ', base: [226, 52, 40], deep: [112, 12, 22], lite: [255, 170, 120], css: '#f0503c' },
    { name: 'vàng', base: [244, 176, 36], deep: [150, 78, 4], lite: [255, 240, 170], css: '#ffc445' },
    { name: 'xanh lá', base: [38, 176, 98], deep: [4, 78, 58], lite: [190, 255, 190], css: '#3ed684' },
    { name: 'lam', base: [44, 118, 232], deep: [10, 36, 124], lite: [170, 226, 255], css: '#4f97ff' },
    { name: 'tím', base: [160, 72, 214], deep: [66, 16, 112], lite: [240, 190, 255], css: '#bd6cf0' },
    { name: 'trắng', base: [232, 226, 208], deep: [120, 116, 124], lite: [255, 255, 246], css: '#f4efdf' },
  ],
  clear: [
    { name: 'đỏ', base: [150, 0, 7], deep: [68, 0, 4], lite: [222, 120, 110], css: '#c8202a' },
    { name: 'vàng', base: [255, 226, 0], deep: [120, 100, 0], lite: [255, 246, 170], css: '#ffe21a' },
    { name: 'xanh lá', base: [26, 170, 118], deep: [12, 76, 52], lite: [160, 226, 196], css: '#2fc488' },
    { name: 'lam', base: [0, 30, 151], deep: [0, 14, 70], lite: [120, 140, 232], css: '#3f5ee0' },
    { name: 'tím', base: [154, 103, 255], deep: [70, 46, 120], lite: [214, 190, 255], css: '#a77dff' },
    { name: 'trắng', base: [215, 229, 255], deep: [100, 106, 124], lite: [245, 250, 255], css: '#e4ecff' },
  ],
};
export const COLORS = PALETTES.classic.map(function (c) { return Object.assign({}, c); });
export let palette = 'classic';

// Switches the palette in place (`COLORS` keeps its identity); the sprites are made again at
// the next lantern drawn. Unknown names leave it as it is.
export function setPalette(name) {
  if (!Object.prototype.hasOwnProperty.call(PALETTES, name) || name === palette) return;
  palette = name;
  PALETTES[name].forEach(function (c, k) { Object.assign(COLORS[k], c); });
  sheets = null;
}
export const LAMP = 6;
var LAMP_RGB = [255, 168, 84];

// ---------------------------------------------------------------- lantern sprites

var FRAMES = 40, SIZE = 92, HALF = 46, RAD = 42;
var BRASS = [255, 190, 84];

var G = (1 + Math.sqrt(5)) / 2, NI = 1 / Math.sqrt(1 + G * G);
// The twelve vertices of a regular icosahedron on the unit sphere, flat x, y, z.
var ICO = new Float64Array([
  0, 1, G, 0, 1, -G, 0, -1, G, 0, -1, -G,
  1, G, 0, 1, -G, 0, -1, G, 0, -1, -G, 0,
  G, 0, 1, G, 0, -1, -G, 0, 1, -G, 0, -1,
].map(function (v) { return v * NI; }));

// Surface motif per colour, at points of the unit sphere in the lantern's own frame: above
// 1 brass, 0..1 a light stroke, below 0 a dark stroke. Each fills `out` for a whole frame
// at once, so the loops stay monomorphic and no number is boxed per pixel.
var PATTERN = [
  function ribs(X, Y, Z, n, out) {
    for (var i = 0; i < n; i++) {
      var ay = Math.abs(Y[i]);
      if (ay > 0.84) { out[i] = 2; continue; }
      var v = -0.75 * step(0.8, 1, Math.abs(Math.cos(5 * Math.atan2(Z[i], X[i]))));
      if (Math.abs(ay - 0.8) < 0.05) v -= 0.8;
      out[i] = v;
    }
  },
  function dots(X, Y, Z, n, out) {
    for (var i = 0; i < n; i++) {
      var x = X[i], y = Y[i], z = Z[i], m = -1;
      for (var j = 0; j < 36; j += 3) {
        var d = x * ICO[j] + y * ICO[j + 1] + z * ICO[j + 2];
        if (d > m) m = d;
      }
      out[i] = step(0.925, 0.95, m);
    }
  },
  function veins(X, Y, Z, n, out) {
    for (var i = 0; i < n; i++) {
      var ay = Math.abs(Y[i]);
      out[i] = ay < 0.05 ? 1 : 0.95 * step(0.55, 0.8, Math.sin(6 * Math.atan2(Z[i], X[i]) + 7 * ay));
    }
  },
  function waves(X, Y, Z, n, out) {
    for (var i = 0; i < n; i++) {
      out[i] = step(0.5, 0.75, Math.sin(9.5 * X[i] + 1.1 * Math.sin(4 * Math.atan2(Y[i], Z[i]))));
    }
  },
  function flowers(X, Y, Z, n, out) {
    for (var i = 0; i < n; i++) {
      var x = X[i], y = Y[i], z = Z[i], ax = Math.abs(x), ay = Math.abs(y), az = Math.abs(z), m, u, v;
      if (ax >= ay && ax >= az) { m = ax; u = y; v = z; }
      else if (ay >= az) { m = ay; u = x; v = z; }
      else { m = az; u = x; v = y; }
      var r = Math.sqrt(u * u + v * v) / m;
      out[i] = r < 0.13 ? -0.9 : 1 - step(0.46, 0.54, r / (0.62 + 0.38 * Math.abs(Math.cos(2.5 * Math.atan2(v, u)))));
    }
  },
  function woven(X, Y, Z, n, out) {
    for (var i = 0; i < n; i++) {
      var x = X[i], y = Y[i];
      var a = Math.sin(8 * (x + y)), b = Math.sin(8 * (x - y) + Z[i]);
      out[i] = -0.7 * Math.max(step(0.82, 0.96, a), step(0.82, 0.96, b));
    }
  },
];

// The pixels of one cell inside the soft edge, with what does not depend on colour or frame.
function cellGeometry() {
  var idx = [], xs = [], ys = [], zs = [], al = [];
  for (var py = 0; py < SIZE; py++) {
    for (var px = 0; px < SIZE; px++) {
      var x = (px + 0.5 - HALF) / RAD, y = (py + 0.5 - HALF) / RAD;
      var rim = dai(x, y);
      var alpha = clamp((1 - rim) * RAD + 0.5, 0, 1);
      if (alpha <= 0) continue;
      idx.push(4 * (py * SIZE * FRAMES + px));
      xs.push(x); ys.push(y); zs.push(Math.sqrt(Math.max(0, 1 - x * x - y * y))); al.push(alpha * 255);
    }
  }
  // The brass caps' colour and a light stroke's weight depend on the depth z alone.
  var n = idx.length, z = Float64Array.from(zs), brass = new Float64Array(3 * n), kl = new Float64Array(n);
  for (var i = 0; i < n; i++) {
    for (var ch = 0; ch < 3; ch++) brass[3 * i + ch] = BRASS[ch] * (0.5 + 0.75 * z[i]);
    kl[i] = 0.35 + 0.5 * z[i];
  }
  return { n: n, idx: Int32Array.from(idx), x: Float64Array.from(xs), y: Float64Array.from(ys), z: z,
    a: Float64Array.from(al), brass: brass, kl: kl };
}

// Colour k's body colour before the pattern, per pixel and channel.
function bodyColour(C, k) {
  var col = COLORS[k], n = C.n, body = new Float64Array(3 * n);
  for (var i = 0; i < n; i++) {
    var z = C.z[i], core = z * z * z;
    for (var ch = 0; ch < 3; ch++) {
      var deep = col.deep[ch], v = deep + (col.base[ch] - deep) * (0.25 + 0.75 * z);
      body[3 * i + ch] = v + (col.lite[ch] - v) * (0.3 * core);
    }
  }
  return body;
}

function paintFrame(d, off, C, p, body, col) {
  var brass = C.brass, kl = C.kl, idx = C.idx, al = C.a, n = C.n;
  var l0 = col.lite[0], l1 = col.lite[1], l2 = col.lite[2], d0 = col.deep[0], d1 = col.deep[1], d2 = col.deep[2];
  for (var i = 0; i < n; i++) {
    var o = off + idx[i], j = 3 * i, v = p[i], r, g, b, t;
    if (v > 1) { r = brass[j]; g = brass[j + 1]; b = brass[j + 2]; }
    else if (v > 0) {
      t = v * kl[i];
      r = body[j]; g = body[j + 1]; b = body[j + 2];
      r += (l0 - r) * t; g += (l1 - g) * t; b += (l2 - b) * t;
    } else {
      t = -0.8 * v;
      r = body[j]; g = body[j + 1]; b = body[j + 2];
      r += (d0 - r) * t; g += (d1 - g) * t; b += (d2 - b) * t;
    }
    // The clamped array rounds halves to even and clamps, as the sheet wants.
    d[o] = r; d[o + 1] = g; d[o + 2] = b; d[o + 3] = al[i];
  }
}

// All six sheets, frame by frame: the roll is shared by the colours.
function ballSheets() {
  var C = cellGeometry(), n = C.n, W = SIZE * FRAMES;
  var X = new Float64Array(n), Z = new Float64Array(n), p = new Float64Array(n);
  var canvases = [], images = [], bodies = [], i;
  for (var k = 0; k < 6; k++) {
    canvases.push(makeCanvas(W, SIZE));
    images.push(canvases[k].getContext('2d').createImageData(W, SIZE));
    bodies.push(bodyColour(C, k));
  }
  for (var f = 0; f < FRAMES; f++) {
    var a = -TAU * f / FRAMES, ca = Math.cos(a), sa = Math.sin(a);
    for (i = 0; i < n; i++) {
      var x = C.x[i], z = C.z[i];
      X[i] = x * ca + z * sa;
      Z[i] = -x * sa + z * ca;
    }
    for (k = 0; k < 6; k++) {
      PATTERN[k](X, C.y, Z, n, p);
      paintFrame(images[k].data, f * SIZE * 4, C, p, bodies[k], COLORS[k]);
    }
  }
  for (k = 0; k < 6; k++) canvases[k].getContext('2d').putImageData(images[k], 0, 0);
  return canvases;
}

function glassSheen() {
  var c = makeCanvas(SIZE, SIZE), g = c.getContext('2d');
  g.beginPath();
  g.arc(HALF, HALF, RAD, 0, TAU);
  g.clip();
  var gr = g.createRadialGradient(36, 32, 10, 46, 46, 44);
  gr.addColorStop(0, 'rgba(0,0,0,0)');
  gr.addColorStop(0.62, 'rgba(0,0,0,0)');
  gr.addColorStop(1, 'rgba(6,4,20,.62)');
  g.fillStyle = gr;
  g.fillRect(0, 0, SIZE, SIZE);
  gr = g.createRadialGradient(33, 28, 0, 33, 28, 17);
  gr.addColorStop(0, 'rgba(255,255,255,.95)');
  gr.addColorStop(0.35, 'rgba(255,255,255,.45)');
  gr.addColorStop(1, 'rgba(255,255,255,0)');
  g.fillStyle = gr;
  g.fillRect(0, 0, SIZE, SIZE);
  g.beginPath();
  g.arc(HALF, HALF, 37, 0.5, 1.5);
  g.lineWidth = 2.5;
  g.strokeStyle = 'rgba(255,255,255,.3)';
  g.stroke();
  return c;
}

function roundStamp(size, r0, rgb, stops) {
  var c = makeCanvas(size, size), g = c.getContext('2d'), h = size / 2;
  var gr = g.createRadialGradient(h, h, r0, h, h, h);
  stops.forEach(function (s) {
    gr.addColorStop(s[0], 'rgba(' + rgb[0] + ',' + rgb[1] + ',' + rgb[2] + ',' + s[1] + ')');
  });
  g.fillStyle = gr;
  g.fillRect(0, 0, size, size);
  return c;
}

var GLOW_STOPS = [[0, 0.55], [0.45, 0.2], [1, 0]];
var LIGHT_STOPS = [[0, 1], [0.18, 0.72], [0.4, 0.3], [0.7, 0.07], [1, 0]];
var CORE_STOPS = [[0, 0.8], [0.3, 0.45], [0.65, 0.14], [1, 0]];

function lightColor(k) {
  if (k === LAMP) return LAMP_RGB;
  var c = COLORS[k];
  return c.base.map(function (v, i) { return Math.round(v + (c.lite[i] - v) * 0.38); });
}

// The glow and light stamps as radial profiles, for light summed in script (light.js):
// the alpha a fraction f of the radius out, and the colour of kind k.
function ramp(inner, stops) {
  return function (f) {
    var t = f <= inner ? 0 : (f - inner) / (1 - inner);
    if (t >= 1) return 0;
    for (var i = 1; t > stops[i][0]; i++);
    var a = stops[i - 1], b = stops[i];
    return a[1] + (b[1] - a[1]) * (t - a[0]) / (b[0] - a[0]);
  };
}
export const RAMPS = {
  glow: { at: ramp(8 / 64, GLOW_STOPS), rgb: function (k) { return COLORS[k].base; } },
  light: { at: ramp(0, LIGHT_STOPS), rgb: lightColor },
};

// The Clear palette's symbols, one per colour, drawn upright in a 92-pixel cell: a light fill
// with a dark rim, so each reads on its own lantern and on any water.
var MARKS = [
  function triangle(g) { g.moveTo(0, -27); g.lineTo(25, 17); g.lineTo(-25, 17); g.closePath(); },
  function ring(g) { g.arc(0, 0, 23, 0, TAU); g.moveTo(11, 0); g.arc(0, 0, 11, 0, TAU, true); },
  function cross(g) {
    var a = 8, b = 25;
    g.moveTo(-a, -b); g.lineTo(a, -b); g.lineTo(a, -a); g.lineTo(b, -a); g.lineTo(b, a); g.lineTo(a, a);
    g.lineTo(a, b); g.lineTo(-a, b); g.lineTo(-a, a); g.lineTo(-b, a); g.lineTo(-b, -a); g.lineTo(-a, -a);
    g.closePath();
  },
  function square(g) { g.rect(-19, -19, 38, 38); },
  function star(g) {
    for (var i = 0; i < 10; i++) {
      var a = -Math.PI / 2 + i * Math.PI / 5, r = i % 2 ? 11 : 27;
      g.lineTo(r * Math.cos(a), r * Math.sin(a));
    }
    g.closePath();
  },
  function diamond(g) { g.moveTo(0, -27); g.lineTo(22, 0); g.lineTo(0, 27); g.lineTo(-22, 0); g.closePath(); },
];

function markStamp(k) {
  var c = makeCanvas(SIZE, SIZE), g = c.getContext('2d');
  g.translate(HALF, HALF);
  g.beginPath();
  MARKS[k](g);
  g.lineJoin = 'round';
  g.lineWidth = 9;
  g.strokeStyle = 'rgba(12,10,28,.92)';
  g.stroke();
  g.fillStyle = '#fffdf4';
  g.fill('evenodd');
  return c;
}

// Lanterns are drawn from the sheets and the sheen (`shade`): the canvases at first, each
// replaced by an ImageBitmap of itself once that is made, which has the same pixels and
// which Chromium records a copy of in less time.
var sheets = null, shade, glows, lights, cores, marks;
function build() {
  sheets = ballSheets(); shade = glassSheen(); glows = []; lights = []; cores = [];
  marks = palette === 'clear' ? MARKS.map(function (m, k) { return markStamp(k); }) : null;
  for (var k = 0; k < 6; k++) {
    glows.push(roundStamp(128, 8, COLORS[k].base, GLOW_STOPS));
    cores.push(roundStamp(64, 0, COLORS[k].lite, CORE_STOPS));
  }
  for (k = 0; k <= LAMP; k++) lights.push(roundStamp(64, 0, lightColor(k), LIGHT_STOPS));
  if (typeof createImageBitmap !== 'function') return;
  function swap(c, put) { createImageBitmap(c).then(put, function () { /* keep the canvas */ }); }
  // A copy made for a palette since replaced is dropped.
  var made = sheets;
  made.forEach(function (c, i) { swap(c, function (b) { made[i] = b; }); });
  swap(shade, function (b) { shade = b; });
}

// One lantern under the current transform, which it leaves translated; `up` is how far that
// transform is turned, so that a symbol can be drawn upright.
function ball(g, x, y, color, roll, heading, scale, up) {
  if (!sheets) build();
  var f = ((Math.round(FRAMES * roll / TAU) % FRAMES) + FRAMES) % FRAMES;
  var s = HALF * (R / 21) * (scale === undefined ? 1 : scale), h = s / 2;
  g.translate(x, y);
  g.rotate(heading);
  g.drawImage(sheets[color], f * SIZE, 0, SIZE, SIZE, -h, -h, s, s);
  g.rotate(-heading);
  g.drawImage(shade, -h, -h, s, s);
  if (!marks) return;
  if (up) g.rotate(-up);
  g.drawImage(marks[color], -0.36 * s, -0.36 * s, 0.72 * s, 0.72 * s);
  if (up) g.rotate(up);
}

export function drawBall(g, x, y, color, roll, heading, scale, up) {
  g.save();
  ball(g, x, y, color, roll, heading, scale, up);
  g.restore();
}

// The same lantern drawn under transform m (six numbers, as setTransform takes them),
// for a caller that draws many under one transform: one setTransform records faster than
// save and restore and gives the same pixels, since the lantern's own translate and rotate
// start from the same matrix. It leaves the transform changed; set m again when done.
export function drawBallFrom(g, m, x, y, color, roll, heading, scale) {
  g.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  ball(g, x, y, color, roll, heading, scale);
}

function stamp(list) {
  return function (g, x, y, color, r, a) {
    if (!sheets) build();
    g.globalAlpha = a === undefined ? 1 : a;
    g.drawImage(list(color), x - r, y - r, 2 * r, 2 * r);
    g.globalAlpha = 1;
  };
}
export const drawGlow = stamp(function (k) { return glows[k]; });
export const drawLight = stamp(function (k) { return lights[k]; });
export const drawCore = stamp(function (k) { return cores[k]; });

// Badge glyphs: colour and one path each, in a 25-unit disc.
var BADGES = {
  slow: ['#1a5fb0', function (g) {
    for (var y0 = -4.5; y0 <= 5.5; y0 += 5) {
      g.moveTo(-7, y0);
      g.quadraticCurveTo(-3.5, y0 - 4, 0, y0);
      g.quadraticCurveTo(3.5, y0 + 4, 7, y0);
    }
  }],
  back: ['#0e7a52', function (g) {
    g.moveTo(0, -6); g.lineTo(-6, 0); g.lineTo(0, 6);
    g.moveTo(7, -6); g.lineTo(1, 0); g.lineTo(7, 6);
  }],
  aim: ['#8a4b00', function (g) {
    g.moveTo(5, 0);
    g.arc(0, 0, 5, 0, TAU);
    for (var i = 0; i < 4; i++) {
      var a = i * Math.PI / 2, c = Math.cos(a), s = Math.sin(a);
      g.moveTo(5 * c, 5 * s); g.lineTo(9 * c, 9 * s);
    }
  }],
  bomb: ['#c22a1c', function (g) {
    for (var i = 0; i < 8; i++) {
      var a = i * Math.PI / 4 + 0.2, c = Math.cos(a), s = Math.sin(a), r = i % 2 ? 6 : 9;
      g.moveTo(2.5 * c, 2.5 * s); g.lineTo(r * c, r * s);
    }
  }],
};

export function drawPowerIcon(g, kind, x, y, t, size) {
  g.save();
  g.translate(x, y);
  var k = (size || 1) * (1 + 0.07 * Math.sin(6 * t));
  g.scale(k, k);
  g.beginPath();
  g.arc(0, 0, 12.5, 0, TAU);
  g.fillStyle = '#fff6dc';
  g.fill();
  g.lineWidth = 2;
  g.strokeStyle = '#2a1030';
  g.stroke();
  var badge = Object.prototype.hasOwnProperty.call(BADGES, kind) ? BADGES[kind] : null;
  if (badge) {
    g.beginPath();
    badge[1](g);
    g.lineWidth = 2.6;
    g.lineCap = 'round';
    g.lineJoin = 'round';
    g.strokeStyle = badge[0];
    g.stroke();
  }
  g.restore();
}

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

function ellipse(g, x, y, rx, ry, turn, fill) {
  g.beginPath();
  g.ellipse(x, y, rx, ry, turn, 0, TAU);
  g.fillStyle = fill;
  g.fill();
}

function fillDisc(g, x, y, r, fill) {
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

// ---------------------------------------------------------------- boat and otter

var basket = null;
function bakeBasket() {
  var c = makeCanvas(240, 240), g = c.getContext('2d');
  g.translate(120, 120);
  g.scale(2, 2);
  fillDisc(g, 1, 4, 47, 'rgba(0,0,0,.35)');
  fillDisc(g, 0, 0, 46, '#4a2a12');
  for (var i = 0; i < 44; i++) {
    var a0 = TAU * i / 44, a1 = TAU * (i + 1) / 44;
    g.beginPath();
    g.arc(0, 0, 45, a0, a1);
    g.arc(0, 0, 38, a1, a0, true);
    g.closePath();
    g.fillStyle = i % 2 ? '#d09a50' : '#a8743a';
    g.fill();
  }
  fillDisc(g, 0, 0, 37.5, '#7d5127');
  g.beginPath();
  g.arc(0, 0, 37, 0, TAU);
  g.clip();
  for (i = -9; i <= 8; i++) {
    for (var j = -9; j <= 8; j++) {
      g.fillStyle = (i + j) & 1 ? '#8e6030' : '#6b4320';
      g.fillRect(5 * i, 5 * j, 4.4, 4.4);
    }
  }
  var gr = g.createRadialGradient(0, 0, 14, 0, 0, 38);
  gr.addColorStop(0, 'rgba(0,0,0,0)');
  gr.addColorStop(1, 'rgba(25,8,0,.65)');
  g.fillStyle = gr;
  g.fillRect(-40, -40, 80, 80);
  return c;
}

var FUR = '#8a5a3a', DARK = '#5c3822', CREAM = '#ecd3ae';

function curve(g, x0, y0, cx, cy, x1, y1, widths) {
  g.beginPath();
  g.moveTo(x0, y0);
  g.quadraticCurveTo(cx, cy, x1, y1);
  g.strokeStyle = DARK;
  g.lineWidth = widths[0];
  g.stroke();
  g.strokeStyle = FUR;
  g.lineWidth = widths[1];
  g.stroke();
}

function otter(g, angle, t, kick) {
  g.lineCap = 'round';
  g.lineJoin = 'round';
  curve(g, -18, 0, -36, 9 * Math.sin(3 * t), -50, 13 * Math.sin(3 * t - 0.8), [11, 7]);
  ellipse(g, -6, 0, 22, 18, 0, DARK);
  ellipse(g, -6, 0, 20, 16, 0, FUR);
  ellipse(g, -4, 0, 13, 16, 0, '#c23b2c');
  for (var q = -1; q <= 1; q += 2) curve(g, 0, 14 * q, 14, 25 * q, 31 - 6 * kick, 17 * q, [9.5, 6.5]);
  ellipse(g, 10, 0, 15, 13.5, 0, FUR);
  ellipse(g, 20, 0, 7, 8.5, 0, CREAM);
  ellipse(g, 25, 0, 2.6, 3.6, 0, '#241109');
  var w = ((t % 4.3) + 4.3) % 4.3 < 0.12 ? 0.3 : 1;
  for (q = -1; q <= 1; q += 2) {
    ellipse(g, 17.5, 8.6 * q, 2.7 * w, 2.7, 0, '#1d0d08');
    fillDisc(g, 18.4, 8 * q, 0.9, '#fff');
    g.beginPath();
    g.moveTo(21, 5 * q); g.lineTo(25, 14 * q);
    g.moveTo(20, 6 * q); g.lineTo(21, 15 * q);
    g.strokeStyle = 'rgba(255,240,215,.8)';
    g.lineWidth = 0.9;
    g.stroke();
  }
  g.save();
  g.translate(-3, 0);
  fillDisc(g, 1.5, 0, 19.5, 'rgba(0,0,0,.28)');
  fillDisc(g, 0, 0, 18.5, '#ead9a4');
  // The moonlight on the hat always comes from the screen's upper left.
  g.rotate(-angle);
  var gr = g.createLinearGradient(-16, -16, 16, 16);
  gr.addColorStop(0, 'rgba(255,255,235,.85)');
  gr.addColorStop(0.5, 'rgba(255,240,190,0)');
  gr.addColorStop(1, 'rgba(90,50,10,.55)');
  fillDisc(g, 0, 0, 18.5, gr);
  g.rotate(angle);
  g.beginPath();
  [5, 9, 13, 17].forEach(function (r) { g.moveTo(r, 0); g.arc(0, 0, r, 0, TAU); });
  for (var i = 0; i < 12; i++) {
    g.moveTo(0, 0);
    g.lineTo(18 * Math.cos(TAU * i / 12), 18 * Math.sin(TAU * i / 12));
  }
  g.strokeStyle = 'rgba(120,80,30,.5)';
  g.lineWidth = 0.8;
  g.stroke();
  fillDisc(g, 0, 0, 2, '#b48a44');
  g.restore();
}

// The boat at the view's clock t with the recoil kick (1 just after a shot, easing to 0).
export function drawShooter(g, s, t, kick, part) {
  if (part === undefined) part = 3;
  if (!basket) basket = bakeBasket();
  g.save();
  g.translate(s.x, s.y + 1.2 * Math.sin(1.7 * t));
  g.scale(1.24, 1.24);
  if (part & 1) g.drawImage(basket, -60, -60, 120, 120);
  g.rotate(s.angle);
  g.translate(-7 * kick, 0);
  if (part & 1) otter(g, s.angle, t, kick);
  if (part & 2) {
    drawBall(g, -30, 0, s.next, 0.4, 0, 0.55, s.angle);
    var load = clamp(1 - s.cool / COOL, 0, 1), lx = lerp(28, 40, load);
    drawGlow(g, 40, 0, s.cur, 36, load);
    drawBall(g, lx, 0, s.cur, 0.5, 0, (0.35 + 0.65 * load) / 1.24, s.angle);
    if (part === 2) {
      g.globalCompositeOperation = 'lighter';
      drawCore(g, -30, 0, s.next, 0.55 * R, 0.7);
      drawCore(g, lx, 0, s.cur, R / 1.24, load);
      g.globalCompositeOperation = 'source-over';
    }
  }
  g.restore();
}

// ---------------------------------------------------------------- level thumbnails

// A level's picture in the level grid, a quarter of the board: day on the left, night on
// the right of a slanted cut, since the look is chosen only when the level starts.
export function makeThumbnail(level) {
  var c = makeCanvas(W / 4, H / 4);
  var g = c.getContext('2d');
  g.scale(0.25, 0.25);
  g.lineCap = 'round';
  g.lineJoin = 'round';
  thumbPass(g, level, false);
  g.save();
  g.beginPath();
  g.moveTo(W * 0.625, 0);
  g.lineTo(W, 0);
  g.lineTo(W, H);
  g.lineTo(W * 0.375, H);
  g.closePath();
  g.clip();
  thumbPass(g, level, true);
  g.restore();
  g.fillStyle = '#ead9a4';
  g.beginPath();
  g.arc(level.shooter[0], level.shooter[1], 42, 0, TAU);
  g.fill();
  return c;
}

function thumbPass(g, level, night) {
  var T = THEMES[level.theme];
  g.fillStyle = T.land[1];
  g.fillRect(0, 0, W, H);
  if (night) {
    g.fillStyle = 'rgba(6,8,34,.72)';
    g.fillRect(0, 0, W, H);
  }
  var strokes = [
    [74, night ? '#070a24' : T.edge],
    [58, night ? '#16235c' : T.water[1]],
    [16, 'rgba(' + T.foam + ',' + (night ? 0.22 : 0.6) + ')'],
  ];
  strokes.forEach(function (s) {
    g.lineWidth = s[0];
    g.strokeStyle = s[1];
    level.paths.forEach(function (p) {
      tracePath(g, p);
      g.stroke();
    });
  });
  g.fillStyle = '#05060f';
  level.paths.forEach(function (p) {
    g.beginPath();
    g.arc(p.end.x, p.end.y, 44, 0, TAU);
    g.fill();
  });
  if (!night) return;
  g.globalCompositeOperation = 'lighter';
  var o = {};
  level.paths.forEach(function (p) {
    var j = level.index;
    for (var s = 60; s < p.len; s += 92) {
      p.at(s, o);
      drawLight(g, o.x, o.y, j % 5, 120, 0.8);
      drawCore(g, o.x, o.y, j % 5, 30, 0.6);
      j += 1 + ((7 * j) % 3);
    }
  });
  drawLight(g, level.shooter[0], level.shooter[1], LAMP, 170, 0.6);
  g.globalCompositeOperation = 'source-over';
}
