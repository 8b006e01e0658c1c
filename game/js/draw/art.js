// art: the stamps every part of the drawing copies. The lantern colour table and palettes,
// the rolling sprite sheets and the glow, light and core stamps, the power badges, the type
// family and the filled disc that every renderer module draws with. Never touches the rules'
// state.
import { R, W, clamp, dai } from '../rules/path.js';

// A whole turn, for every drawing module.
export const TAU = Math.PI * 2;

export function step(a, b, v) {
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
