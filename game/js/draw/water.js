// The water the view draws each frame under the lanterns: the river's flow streaks, the
// whirlpools at the rivers' ends with their danger glow, and the lotus. Each draws on the view
// it is handed (its context, clock, scene and caches) from the game's public state, which it
// only reads.
import { disc, TAU } from './art.js';
import { tracePetal } from './scene.js';
import { clamp } from '../rules/path.js';

// Lotus petal rings: count, length, width, colour.
var PETALS = [[8, 25, 8, '#e0608f'], [8, 19, 7, '#f693b6'], [6, 12, 5.5, '#ffd3e2']];

export function water(v, game, dt) {
  var g = v.g, o = v.o, fx = game.fx, blow = game.blow;
  var D = fx.back > 0 || blow < 0 ? -2.4 : blow > 0 ? 3.4 : fx.slow > 0 ? 0.35 : 1;
  g.lineCap = 'round';
  g.lineWidth = 1.5;
  g.strokeStyle = v.foam;
  var list = v.streaks, leads = v.scene.lead, lastP = null, lead = 0, q = -1;
  for (var i = 0; i < list.length; i++) {
    var st = list[i], p = st.p, len = p.len;
    if (p !== lastP) { lastP = p; lead = leads.get(p); }
    st.s += st.v * dt * D;
    if (st.s > len) st.s = -lead;
    else if (st.s < -lead) st.s = len;
    if (st.q !== q) {
      if (q >= 0) g.stroke();
      q = st.q;
      g.globalAlpha = q / 255;
      g.beginPath();
    }
    for (var j = 0; j < 4; j++) {
      p.at(Math.min(len, st.s + st.len * j / 3), o);
      var x = o.x - o.ty * st.off, y = o.y + o.tx * st.off;
      if (j) g.lineTo(x, y); else g.moveTo(x, y);
    }
  }
  if (q >= 0) g.stroke();
  g.globalAlpha = 1;
}

// The dark core of a whirlpool depends on danger; its gradient is kept per theme and
// per 1/64 of danger, so none is built during play.
export function poolFill(v, T, q) {
  var list = v.pools.get(T);
  if (!list) v.pools.set(T, list = []);
  var gr = list[q];
  if (!gr) {
    var d = q / 64;
    gr = list[q] = v.g.createRadialGradient(0, 0, 2, 0, 0, 40 + 8 * d);
    gr.addColorStop(0, '#02030c');
    gr.addColorStop(0.3 + 0.25 * d, '#060a22');
    gr.addColorStop(1, T.water[1]);
  }
  return gr;
}

export function whirl(v, path, game, T) {
  var g = v.g, end = path.end, cx = end.x, cy = end.y, t = v.t, i, a;
  var d = game.state === 'lost' ? 1 : game.danger, r = 40 + 8 * d;
  g.fillStyle = T.edge;
  disc(g, cx, cy, r + 6);
  for (var pass = 0; pass < 2; pass++) {
    g.fillStyle = pass ? T.lip : T.bank;
    g.beginPath();
    for (i = 0; i < 14; i++) {
      if ((i % 3 === 0) !== (pass === 1)) continue;
      a = TAU * i / 14;
      var sx = cx + (r + 3) * Math.cos(a), sy = cy + (r + 3) * Math.sin(a), rot = a + 1.57;
      g.moveTo(sx + 8.5 * Math.cos(rot), sy + 8.5 * Math.sin(rot));
      g.ellipse(sx, sy, 8.5, 5.5, rot, 0, TAU);
    }
    g.fill();
  }
  g.translate(cx, cy);
  g.fillStyle = poolFill(v, T, Math.round(clamp(d, 0, 1) * 64));
  disc(g, 0, 0, r - 2);
  g.translate(-cx, -cy);
  g.strokeStyle = v.foam;
  g.lineWidth = 2.2;
  g.lineCap = 'round';
  var spin = t * (1.8 + 5 * d);
  for (i = 0; i < 5; i++) {
    g.globalAlpha = 0.55 - 0.05 * i;
    g.beginPath();
    for (var j = 0; j <= 16; j++) {
      var f = j / 16, an = TAU * i / 5 + 3.3 * f + spin, rr = (r - 5) * (1 - 0.82 * f);
      var x = cx + rr * Math.cos(an), y = cy + rr * Math.sin(an);
      if (j) g.lineTo(x, y); else g.moveTo(x, y);
    }
    g.stroke();
  }
  if (d > 0.2) {
    g.globalAlpha = d * (0.6 + 0.4 * Math.sin(8 * t));
    g.strokeStyle = 'rgb(255,90,60)';
    g.lineWidth = 4;
    g.beginPath();
    g.arc(cx, cy, r + 11, 0, TAU);
    g.stroke();
  }
  g.globalAlpha = 1;
}

export function lotus(v, L) {
  var g = v.g, life = L.max - L.ttl;
  var s = Math.min(1, 3 * life) * Math.min(1, 2 * L.ttl);
  if (!(s > 0)) return;
  if (!v.lotusFill) {
    var gr = v.lotusFill = g.createRadialGradient(0, 0, 4, 0, 0, 46);
    gr.addColorStop(0, 'rgba(255,190,220,.75)');
    gr.addColorStop(1, 'rgba(255,190,220,0)');
  }
  g.save();
  g.translate(L.x, L.y);
  g.scale(s, s);
  g.fillStyle = v.lotusFill;
  disc(g, 0, 0, 46);
  g.save();
  g.rotate(0.15 * Math.sin(1.4 * v.t));
  g.strokeStyle = 'rgba(120,20,60,.35)';
  g.lineWidth = 0.8;
  for (var k = 0; k < PETALS.length; k++) {
    var ring = PETALS[k], n = ring[0], len = ring[1], wd = ring[2];
    g.rotate(0.39);
    g.fillStyle = ring[3];
    for (var i = 0; i < n; i++) {
      var a = TAU * i / n;
      g.rotate(a);
      tracePetal(g, 2, len, wd);
      g.fill();
      g.stroke();
      g.rotate(-a);
    }
  }
  g.restore();
  g.fillStyle = '#ffcf4a';
  disc(g, 0, 0, 5);
  g.strokeStyle = 'rgba(255,240,250,.85)';
  g.lineWidth = 2.5;
  g.beginPath();
  g.arc(0, 0, 33, -1.57, -1.57 + TAU * L.ttl / L.max);
  g.stroke();
  g.restore();
}
