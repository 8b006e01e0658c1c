// The basket boat and the otter in it, and the level grid's thumbnails of a level's river.
// Reads the level records; never touches the rules' state.
import { COOL } from '../rules/game.js';
import { H, R, W, clamp, lerp } from '../rules/path.js';
import { drawBall, drawCore, drawGlow, drawLight, LAMP, makeCanvas, TAU } from './art.js';
import { THEMES, ellipse, fillDisc, tracePath } from './scene.js';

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
