// Draws every picture of the art review into named canvases: window.review lists them
// for tools/review-art.mjs, which saves each one as a PNG file.
(function (SV) {
  'use strict';
  var out = document.getElementById('out'), review = [];

  function sheet(name, title, w, h) {
    var c = SV.makeCanvas(w, h), g = c.getContext('2d');
    var hd = document.createElement('h2');
    hd.textContent = title;
    out.appendChild(hd);
    out.appendChild(c);
    review.push({ name: name, canvas: c });
    return g;
  }

  function label(g, text, x, y) {
    g.save();
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.fillStyle = '#ccc';
    g.font = '13px sans-serif';
    g.fillText(text, x, y);
    g.restore();
  }

  // The six lanterns at eight roll phases, three times their board size, heading 0.
  var g = sheet('lanterns', 'Lanterns: six colours, rolls 0 to 7/8 of a turn (heading 0), then heading π/2', 1120, 780);
  g.fillStyle = '#0e1a2c';
  g.fillRect(0, 0, 1120, 780);
  for (var k = 0; k < 6; k++) {
    for (var f = 0; f < 9; f++) {
      var roll = f < 8 ? f * Math.PI / 4 : 0.6, heading = f < 8 ? 0 : Math.PI / 2;
      SV.drawBall(g, 70 + f * 122, 70 + k * 125, k, roll, heading, 3);
    }
    label(g, SV.COLORS[k].name, 8, 135 + k * 125);
  }

  // Stamps (glow, light, core) on black, and the additive flame inside a lantern.
  g = sheet('stamps', 'Stamps: glow, light (0..5 and lamp), core; lanterns with additive flame', 1120, 420);
  g.fillStyle = '#000';
  g.fillRect(0, 0, 1120, 420);
  g.globalCompositeOperation = 'lighter';
  for (k = 0; k < 7; k++) {
    if (k < 6) SV.drawGlow(g, 70 + k * 150, 70, k, 60);
    SV.drawLight(g, 70 + k * 150, 200, k, 60);
    if (k < 6) SV.drawCore(g, 70 + k * 150, 320, k, 40);
  }
  g.globalCompositeOperation = 'source-over';
  for (k = 0; k < 6; k++) {
    SV.drawBall(g, 1075, 40 + k * 62, k, 0.3, 0, 1.4);
    g.globalCompositeOperation = 'lighter';
    SV.drawCore(g, 1075, 40 + k * 62, k, 28, 0.7);
    g.globalCompositeOperation = 'source-over';
  }

  // Power badges, four times size, over lanterns as the power list shows them, and at pulse phases.
  g = sheet('badges', 'Power badges: slow, back, aim, bomb, unknown kind (bare disc); pulse at t = 0, π/12, π/4', 1000, 360);
  g.fillStyle = '#1c2638';
  g.fillRect(0, 0, 1000, 360);
  ['slow', 'back', 'aim', 'bomb', 'nothing'].forEach(function (kind, i) {
    g.save();
    g.translate(20 + i * 195, 10);
    g.scale(4, 4);
    SV.drawBall(g, 20, 20, i % 6, 0.6, 0, 0.9);
    SV.drawPowerIcon(g, kind, 20, 20, 0);
    g.restore();
    [0, Math.PI / 12, Math.PI / 4].forEach(function (t, j) {
      g.save();
      g.translate(40 + i * 195 + j * 50, 240);
      g.scale(2, 2);
      SV.drawPowerIcon(g, kind, 0, 0, t);
      g.restore();
    });
  });

  // The boat and otter: angles, the three parts, the pause after a shot, recoil, the tail's wag
  // and a blink. Each boat has a cell of its own, wide enough for the glow of a loaded lantern.
  var CELL = 160, ZOOM = 1.5, PX = CELL * ZOOM;
  g = sheet('shooter', 'Shooter: angles 0, π/4, π/2, 3π/4, π, −π/2 (part 3); part 1; part 2; cool 0.2, 0.1, 0; kick 1; tail and blink',
    6 * PX, 3 * PX + 30);
  g.fillStyle = '#0d2a40';
  g.fillRect(0, 0, 6 * PX, 3 * PX + 30);
  var T = SV.THEMES.jade;
  function boat(col, row, angle, part, cool, kick, t, bg) {
    g.save();
    g.translate(col * PX, row * PX);
    g.scale(ZOOM, ZOOM);
    g.fillStyle = bg;
    g.fillRect(2, 2, CELL - 4, CELL - 4);
    SV.drawShooter(g, { x: CELL / 2, y: CELL / 2, angle: angle, cool: cool, cur: 0, next: 3 }, t, kick, part);
    g.restore();
  }
  [0, Math.PI / 4, Math.PI / 2, 3 * Math.PI / 4, Math.PI, -Math.PI / 2].forEach(function (a, i) {
    boat(i, 0, a, 3, 0, 0, 0.3, T.water[0]);
  });
  boat(0, 1, -0.5, 1, 0, 0, 0.3, T.water[0]);
  boat(1, 1, -0.5, 2, 0, 0, 0.3, '#000');
  boat(2, 1, -0.5, 3, 0.2, 0, 0.3, T.water[0]);
  boat(3, 1, -0.5, 3, 0.1, 0, 0.3, T.water[0]);
  boat(4, 1, -0.5, 3, 0, 0, 0.3, T.water[0]);
  boat(5, 1, -0.5, 3, 0.2, 1, 0.3, T.water[0]);
  [0, 0.5, 1, 1.5, 2].forEach(function (t, i) { boat(i, 2, -0.5, 3, 0, 0, t, T.water[0]); });
  boat(5, 2, -0.5, 3, 0, 0, 4.35, T.water[0]);
  label(g, 'row 2: part 1 | part 2 on black | cool .2 | cool .1 | cool 0 | cool .2 and kick 1 ; row 3: t = 0, .5, 1, 1.5, 2 (tail), blinking',
    10, 3 * PX + 20);

  // Baked scenes, day and night, at scale 1; night shown as the renderer shows it.
  function scene(i, night, mx, my, k) {
    k = k || 1;
    var lv = SV.artLevel(i, night), t0 = performance.now(), sc = SV.bakeScene(lv, k, mx, my);
    var ms = performance.now() - t0, W = sc.base.width, H = sc.base.height;
    var name = 'scene-' + i + (night ? 'd' : '') + (mx || my ? '-m' : '') + (k !== 1 ? '-k' + k : '');
    var c = sheet(name, 'Level ' + i + ' (' + lv.theme + (night ? ', night' : ', day') + (mx || my ? ', margins ' + mx + ' × ' + my : '') +
      ', scale ' + k + '), baked in ' + ms.toFixed(0) + ' ms', W, H);
    c.drawImage(sc.base, 0, 0);
    if (sc.bridges) c.drawImage(sc.bridges, 0, 0);
    if (sc.night) {
      c.save();
      c.globalCompositeOperation = 'multiply';
      c.imageSmoothingQuality = 'high';
      c.drawImage(sc.night.light, 0, 0, W, H);
      c.globalCompositeOperation = 'lighter';
      c.scale(k, k);
      c.translate(mx, my);
      // Lamp flames and stars as the renderer draws them at clock 0 on a clear night.
      sc.night.lamps.forEach(function (l) {
        var A = 0.75 + 0.18 * Math.sin(l.p) + 0.07 * Math.sin(3 * l.p);
        SV.drawLight(c, l.x, l.y, SV.LAMP, l.hut ? 17 : 30, 0.8 * A);
        if (!l.hut) {
          c.beginPath();
          c.arc(l.x, l.y, 2.6, 0, 2 * Math.PI);
          c.fillStyle = 'rgba(255,236,180,' + A + ')';
          c.fill();
        }
      });
      c.fillStyle = '#cfe0ff';
      sc.night.stars.forEach(function (s) {
        var A = Math.pow(Math.max(0, Math.sin(s.p)), 3);
        if (A <= 0.03) return;
        c.globalAlpha = A;
        c.fillRect(s.x - s.s, s.y - 0.4 * s.s, 2 * s.s, 0.8 * s.s);
        c.fillRect(s.x - 0.4 * s.s, s.y - s.s, 0.8 * s.s, 2 * s.s);
      });
      c.restore();
    }
    c.save();
    c.scale(k, k);
    c.translate(mx, my);
    lv.paths.forEach(function (p) {
      for (var s = 0; s < p.len; s += 300) {
        var q = p.at(s);
        SV.drawBall(c, q.x, q.y, (s / 300) % 6, s / SV.R, Math.atan2(q.ty, q.tx));
      }
    });
    SV.drawShooter(c, { x: lv.shooter[0], y: lv.shooter[1], angle: -0.6, cool: 0, cur: 1, next: 4 }, 0, 0, 3);
    c.restore();
  }
  var levels = [0, 1, 2, 3, 4, 12, 22, 34, 38];
  levels.forEach(function (i) { scene(i, false, 0, 0); scene(i, true, 0, 0); });
  scene(levels[0], false, 120, 60);
  scene(levels[levels.length - 1], true, 0, 120);
  scene(3, true, 0, 0, 2);

  // Close-ups at three pixels per board unit, from scenes baked at scale 2: a crossing's trough,
  // the pond round the boat, a head bridge in a wide margin, a night bank with lotus lanterns.
  var ZD = 3, SIDE = 200;
  g = sheet('details', 'Details, three pixels per unit: level 12 crossing, level 12 pond and boat, level 0 head bridge (margins 120 × 60), level 22 night bank',
    4 * SIDE * ZD + 30, SIDE * ZD);
  g.fillStyle = '#222';
  g.fillRect(0, 0, 4 * SIDE * ZD + 30, SIDE * ZD);
  [[12, false, 0, 0, 590, 310], [12, false, 0, 0, 230, 295], [0, false, 120, 60, -120, 40], [22, true, 0, 0, 140, 180]].forEach(function (d, i) {
    var lv = SV.artLevel(d[0], d[1]), sc = SV.bakeScene(lv, 2, d[2], d[3]), k = sc.k;
    var sx = (d[4] + d[2]) * k, sy = (d[5] + d[3]) * k, w = SIDE * k, dx = i * (SIDE * ZD + 10);
    g.save();
    g.beginPath();
    g.rect(dx, 0, SIDE * ZD, SIDE * ZD);
    g.clip();
    g.drawImage(sc.base, sx, sy, w, w, dx, 0, SIDE * ZD, SIDE * ZD);
    if (sc.bridges) g.drawImage(sc.bridges, sx, sy, w, w, dx, 0, SIDE * ZD, SIDE * ZD);
    if (sc.night) {
      g.globalCompositeOperation = 'multiply';
      var L = sc.night.scale;
      g.drawImage(sc.night.light, (d[4] + d[2]) * L, (d[5] + d[3]) * L, SIDE * L, SIDE * L, dx, 0, SIDE * ZD, SIDE * ZD);
      g.globalCompositeOperation = 'source-over';
    }
    g.translate(dx - d[4] * ZD, -d[5] * ZD);
    g.scale(ZD, ZD);
    if (i === 1) SV.drawShooter(g, { x: lv.shooter[0], y: lv.shooter[1], angle: -0.6, cool: 0, cur: 1, next: 4 }, 0, 0, 3);
    g.restore();
  });

  window.review = review;
  window.reviewReady = true;
})(window.SV);
