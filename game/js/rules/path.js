// Solvane rules: the board's size, deterministic math and river courses, with or without a
// page. Never touches the page. Every engine must compute the same game, so
// distances use a plain square root (correctly rounded everywhere), never a hypot,
// and randomness comes only from seeded `rng` streams.

export const W = 1280;
export const H = 720;
export const R = 20;
export const GOC = 10000;

// mulberry32. `>>> 0` is the language's unsigned conversion: fraction dropped towards
// zero, then modulo 2^32, so 3.7 acts as 3, -1 as 4294967295 and 2^32 as 0.
export function rng(seed) {
  var state = seed >>> 0;
  return function () {
    state = (state + 0x6D2B79F5) >>> 0;
    var t = Math.imul(state ^ (state >>> 15), state | 1);
    t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function dai(x, y) { return Math.sqrt(x * x + y * y); }

// Math.round sends ties towards +infinity, which is the rounding every engine agrees on.
export function tron(v) { return Math.round(v * 1000000) / 1000000; }

export function clamp(v, a, b) { return v < a ? a : v > b ? b : v; }

export function lerp(a, b, t) { return a + (b - a) * t; }

// ---------------------------------------------------------------------------------------
// The spacing of a course's resampled points, in board units.
export const STEP = 2;

// Centripetal Catmull-Rom in the Barry-Goldman form: no loops or cusps where control
// points are spaced unevenly. Returns the raw samples from P0 to Pm inclusive.
function spline(pts) {
  var m = pts.length - 1;
  var ext = [[2 * pts[0][0] - pts[1][0], 2 * pts[0][1] - pts[1][1]]].concat(pts,
    [[2 * pts[m][0] - pts[m - 1][0], 2 * pts[m][1] - pts[m - 1][1]]]);
  var rx = [], ry = [];
  for (var q = 0; q < m; q++) {
    var a = ext[q], b = ext[q + 1], c = ext[q + 2], d = ext[q + 3];
    var t0 = 0;
    var t1 = t0 + Math.sqrt(dai(b[0] - a[0], b[1] - a[1])) + 1e-6;
    var bc = dai(c[0] - b[0], c[1] - b[1]);
    var t2 = t1 + Math.sqrt(bc) + 1e-6;
    var t3 = t2 + Math.sqrt(dai(d[0] - c[0], d[1] - c[1])) + 1e-6;
    var k = Math.max(8, Math.ceil(bc / 3));
    for (var i = 0; i < k; i++) {
      var t = t1 + (t2 - t1) * i / k;
      rx.push(bg(a[0], b[0], c[0], d[0], t0, t1, t2, t3, t));
      ry.push(bg(a[1], b[1], c[1], d[1], t0, t1, t2, t3, t));
    }
  }
  rx.push(pts[m][0]);
  ry.push(pts[m][1]);
  return [rx, ry];
}

function bg(a, b, c, d, t0, t1, t2, t3, t) {
  var A1 = ((t1 - t) * a + (t - t0) * b) / (t1 - t0);
  var A2 = ((t2 - t) * b + (t - t1) * c) / (t2 - t1);
  var A3 = ((t3 - t) * c + (t - t2) * d) / (t3 - t2);
  var B1 = ((t2 - t) * A1 + (t - t0) * A2) / (t2 - t0);
  var B2 = ((t3 - t) * A2 + (t - t1) * A3) / (t3 - t1);
  return ((t2 - t) * B1 + (t - t1) * B2) / (t2 - t1);
}

// Equal steps make `at` a constant-time index computation. The remainder after the last
// whole step is dropped, so a course may end up to one step short of its last point.
function resample(rx, ry) {
  var xs = [rx[0]], ys = [ry[0]], carry = 0;
  for (var i = 1; i < rx.length; i++) {
    var ax = rx[i - 1], ay = ry[i - 1], dx = rx[i] - ax, dy = ry[i] - ay;
    var seg = dai(dx, dy), d = STEP - carry;
    while (d <= seg) {
      xs.push(ax + dx * d / seg);
      ys.push(ay + dy * d / seg);
      d += STEP;
    }
    carry = seg - (d - STEP);
  }
  return [xs, ys];
}

function Path(pts, bridges) {
  if (!pts || pts.length < 2) throw new Error('a course needs at least two points');
  var raw = spline(pts), even = resample(raw[0], raw[1]);
  this.xs = even[0];
  this.ys = even[1];
  this.n = this.xs.length;
  // `at` needs one whole step to interpolate along and to take its direction from.
  if (this.n < 2) throw new Error('a course must be at least one step long');
  this.len = (this.n - 1) * STEP;
  var len = this.len;
  this.bridges = (bridges || []).map(function (b) { return [b[0] * len, b[1] * len]; });
  this.end = this.at(len);
}

// Beyond either end the course runs on straight along its first or last step; the
// drawing uses negative distances for the river's mouth and lanterns not yet in view.
Path.prototype.at = function (s, o) {
  var n = this.n, xs = this.xs, ys = this.ys;
  var u = s / STEP, i = clamp(Math.floor(u), 0, n - 2), f = u - i;
  var x = xs[i] + (xs[i + 1] - xs[i]) * f, y = ys[i] + (ys[i + 1] - ys[i]) * f;
  // A five-step chord centred on the step: smoother than the step itself.
  var p = i < 2 ? 0 : i - 2, q = i + 3 > n - 1 ? n - 1 : i + 3;
  var dx = xs[q] - xs[p], dy = ys[q] - ys[p], l = dai(dx, dy) || 1;
  // A caller's record keeps hot loops free of allocation; the new one is built whole.
  if (!o) return { x: x, y: y, tx: dx / l, ty: dy / l };
  o.x = x;
  o.y = y;
  o.tx = dx / l;
  o.ty = dy / l;
  return o;
};

Path.prototype.covered = function (s) {
  for (var k = 0; k < this.bridges.length; k++) {
    if (this.bridges[k][0] < s && s < this.bridges[k][1]) return true;
  }
  return false;
};

export { Path };
