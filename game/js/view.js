// The frame renderer: draws the running game onto the page's canvas once per display
// frame, in a fixed order, from the rules' public state (which it only reads), and answers
// the game's events with sparks, rings, floating texts, recoil, shake and flash. It owns
// the canvas size and scale, the two-entry cache of baked scenes, the weather visuals and
// the heads-up row. Costly images come from the art script, made once and copied; the few
// gradients it needs are built once and reused.
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});

  var TAU = Math.PI * 2;
  var R = 20;
  var FAMILY = 'px ui-rounded, system-ui, "Segoe UI", sans-serif';
  function font(size, weight) { return (weight || 800) + ' ' + size + FAMILY; }

  var POWER_NAME = { slow: 'Nước lặng', back: 'Gió ngược', aim: 'Đom đóm dẫn đường', bomb: 'Pháo hoa!' };
  // Lotus petal rings: count, length, width, colour.
  var PETALS = [[8, 25, 8, '#e0608f'], [8, 19, 7, '#f693b6'], [6, 12, 5.5, '#ffd3e2']];
  var FULL = 'Nguồn đèn đã cạn — dọn sạch dòng sông!';
  var TITLE_SIZE = [17, 21];
  // Heads-up fonts, normal and compact, made once rather than every frame.
  var HUD_FONT = {
    title: TITLE_SIZE.map(function (size) { return font(size, 600); }),
    dry: [font(14), font(17)],
    score: [font(25), font(29)],
  };
  // The title ends this far before the tube's outer left edge (x 436), and shrinks no
  // smaller than this size; what still does not fit loses the end of the river's name.
  var TITLE_END = 436 - 6;
  var TITLE_MIN = 11;

  function rnd() { return Math.random(); }

  function disc(g, x, y, r) {
    g.beginPath();
    g.arc(x, y, r, 0, TAU);
    g.fill();
  }

  function rrect(g, x, y, w, h, r) {
    g.beginPath();
    if (g.roundRect) { g.roundRect(x, y, w, h, r); return; }
    g.moveTo(x + r, y);
    g.arcTo(x + w, y, x + w, y + h, r);
    g.arcTo(x + w, y + h, x, y + h, r);
    g.arcTo(x, y + h, x, y, r);
    g.arcTo(x, y, x + w, y, r);
    g.closePath();
  }

  // Drops expired records in place: the effect lists are walked every frame.
  function age(list, dt) {
    var n = 0;
    for (var i = 0; i < list.length; i++) {
      var e = list[i];
      e.t += dt;
      if (e.t < e.life) list[n++] = e;
    }
    list.length = n;
  }

  class View {
    constructor(cv) {
      this.cv = cv;
      this.g = cv.getContext('2d', { alpha: false });
      this.t = 0;
      this.kick = 0;
      this.shake = 0;
      this.flash = 0;
      this.parts = [];
      this.texts = [];
      this.rings = [];
      this.meter = 0;
      this.shownScore = null;
      this.scenes = new Map();
      this.o = { x: 0, y: 0, tx: 0, ty: 0 };
      this.mx = 0;
      this.my = 0;
      this.weather = new SV.Weather(this);
      this.stray = [];
      this.bay = [];
      this.k = 0;
      this.hen = null;
      this.level = null;
      this.scene = null;
      this.streaks = [];
      this.flies = [];
      this.lm = null;
      this.lg = null;
      this.stamps = new Map();
      this.lmM = 0;
      this.lmX = 0;
      this.lmY = 0;
      this.halos = [];
      this.glows = [];
      this.cores = [];
      this.small = false;
      this.canFull = false;
      // Reused per frame: lantern entries, and gradients that never change.
      this.ents = [];
      this.nEnt = 0;
      this.mat = [1, 0, 0, 1, 0, 0];
      this.foam = '';
      this.pools = new Map();
      this.edges = new Map();
      this.bandFill = null;
      this.lotusFill = null;
      this.th = null;
      this.titleWave = 0;
      this.titleLevel = null;
      this.titleLang = '';
      this.titleSmall = false;
      this.titleX = 0;
      this.titleText = '';
      this.titleFont = '';
      this.scoreText = '';
      this.scoreShown = NaN;
      this.scoreLang = '';
    }

    // ------------------------------------------------------------------ size and scenes

    resize(cssW, dpr, mx, my) {
      var k = Math.min(2560, Math.round(cssW * dpr)) / 1280;
      var w = Math.round((1280 + 2 * mx) * k), h = Math.round((720 + 2 * my) * k);
      if (this.cv.width === w && this.cv.height === h && k === this.k && mx === this.mx && my === this.my) return;
      this.cv.width = w;
      this.cv.height = h;
      this.k = k;
      this.mx = mx;
      this.my = my;
      if (this.hen) clearTimeout(this.hen);
      this.hen = null;
      // Dragging a window resizes continuously: bake once the size has been still a while.
      if (this.level) {
        var self = this;
        this.hen = setTimeout(function () { self.hen = null; self.nen(); }, 120);
      }
    }

    key(level) { return level.index + (level.glow ? 'd' : ''); }

    nen() {
      var key = this.key(this.level), sc = this.scenes.get(key);
      if (!sc || sc.mx < this.mx || sc.my < this.my) {
        this.scenes.delete(key);
        if (this.scenes.size > 1) this.scenes.delete(this.scenes.keys().next().value);
        sc = SV.bakeScene(this.level, Math.min(2, Math.max(1, this.k)), Math.ceil(this.mx), Math.ceil(this.my));
        this.scenes.set(key, sc);
      }
      this.scene = sc;
      this.foam = 'rgb(' + sc.theme.foam + ')';
    }

    setLevel(level) {
      this.level = level;
      this.nen();
      this.parts.length = 0;
      this.texts.length = 0;
      this.rings.length = 0;
      this.stray.length = 0;
      this.bay.length = 0;
      this.meter = 0;
      this.shownScore = null;
      this.weather.clear();
      var r = SV.rng(level.index + 400), i, n;
      this.streaks = [];
      for (var j = 0; j < level.paths.length; j++) {
        var p = level.paths[j];
        for (n = Math.round(p.len / 42), i = 0; i < n; i++) {
          var s = r() * p.len, off = 34 * (r() - 0.5), len = 12 + 26 * r(), v = 34 + 34 * r(), a = 0.1 + 0.26 * r();
          this.streaks.push({ p: p, s: s, off: off, len: len, v: v, q: Math.round(a * 255) });
        }
      }
      // Streaks of one 8-bit alpha share one stroke: the same pixels for far fewer calls.
      this.streaks.sort(function (x, y) { return x.q - y.q; });
      var mx = this.mx, my = this.my;
      this.flies = [];
      for (i = this.scene.night ? 44 : 22; i > 0; i--) {
        var x = -mx + r() * (1280 + 2 * mx), y = 60 - my + r() * (660 + 2 * my);
        this.flies.push({ x: x, y: y, a: TAU * r(), p: TAU * r() });
      }
    }

    thumb() {
      var c = this.th || (this.th = SV.makeCanvas(160, 90)), x = c.getContext('2d'), sc = this.scene;
      x.globalCompositeOperation = 'source-over';
      x.drawImage(sc.base, 0, 0, 160, 90);
      if (sc.night) {
        x.globalCompositeOperation = 'multiply';
        x.drawImage(sc.night.light, 0, 0, 160, 90);
        x.globalCompositeOperation = 'source-over';
      }
      return c.toDataURL('image/jpeg', 0.8);
    }

    ve(img) {
      var sc = this.scene;
      this.g.drawImage(img, -sc.mx, -sc.my, 1280 + 2 * sc.mx, 720 + 2 * sc.my);
    }

    phu(colour) {
      var g = this.g;
      g.fillStyle = colour;
      g.fillRect(-this.mx, -this.my, 1280 + 2 * this.mx, 720 + 2 * this.my);
    }

    // ------------------------------------------------------------------ the frame

    draw(game, dt, hud) {
      var sc = this.scene;
      if (!sc) return;
      var g = this.g, T = sc.theme, night = sc.night, w = this.weather, k = this.k, i;
      this.t += dt;
      w.update(dt, game.blow);
      this.kick = Math.max(0, this.kick - 6 * dt);
      this.shake = Math.max(0, this.shake - 26 * dt);
      this.flash = Math.max(0, this.flash - dt);

      g.setTransform(k, 0, 0, k, k * this.mx, k * this.my);
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
      if (sc.mx < this.mx || sc.my < this.my) this.phu(T.edge);
      if (this.shake > 0) g.translate((rnd() - 0.5) * this.shake, (rnd() - 0.5) * this.shake);

      this.ve(sc.base);
      this.water(game, dt);
      w.ground(g, this.foam);
      for (i = 0; i < game.chains.length; i++) this.whirl(game.chains[i].path, game, T);
      this.build(game);
      if (!night) this.halo(44, 0.62);
      this.balls(true);
      if (sc.bridges) this.ve(sc.bridges);
      if (night) {
        SV.drawShooter(g, game.shooter, this, 1);
        this.shine(game, night);
        this.lamps(night);
        this.nightHalo(w.lamp);
      }
      this.balls(false);
      if (night) this.flames(w.lamp);
      this.power();
      if (game.lotus) this.lotus(game.lotus);
      if (game.state === 'play' || game.state === 'intro') this.aim(game, hud);
      SV.drawShooter(g, game.shooter, this, night ? 2 : 3);
      this.strays(game, dt);
      this.shots(game.shots, night);
      this.shots(this.stray, night);
      w.sky(g, !!night);
      this.effects(dt);
      this.fireflies(dt);
      if (game.danger > 0.45 && game.state === 'play') {
        this.edge('rgb(214,40,30)', (game.danger - 0.4) * (0.5 + 0.2 * Math.sin(7 * this.t)));
      }
      if (game.fx.slow > 0) this.edge('rgb(80,160,255)', 0.3 * Math.min(1, game.fx.slow));
      if (this.flash > 0) {
        g.globalAlpha = Math.min(1, 1.2 * this.flash);
        this.phu('rgb(255,236,190)');
        g.globalAlpha = 1;
      }
      g.setTransform(k, 0, 0, k, k * this.mx, 0);
      if (hud) this.hud(game, hud, dt);
    }

    // Lantern entries for this frame, into a pool of records reused from frame to frame.
    build(game) {
      var n = 0, o = this.o, cua = SV.CUA_SONG + R, ents = this.ents, leads = this.scene.lead;
      for (var c = 0; c < game.chains.length; c++) {
        var ch = game.chains[c], p = ch.path, lead = leads.get(p) > 0, balls = ch.balls;
        for (var i = 0; i < balls.length; i++) {
          var b = balls[i];
          if (b.s < -2 * R) continue;
          p.at(b.s, o);
          var e = ents[n] || (ents[n] = { b: null, x: 0, y: 0, a: 0, under: false, roll: 0 });
          n++;
          e.b = b;
          e.x = o.x;
          e.y = o.y;
          if (b.grow < 1 && b.fx != null) {
            var q = 1 - (1 - b.grow) * (1 - b.grow);
            e.x = SV.lerp(b.fx, o.x, q);
            e.y = SV.lerp(b.fy, o.y, q);
          }
          e.a = Math.atan2(o.ty, o.tx);
          e.under = p.covered(b.s) || (lead && b.s < cua);
          e.roll = b.s / R + b.spin;
        }
      }
      for (var j = n; j < this.nEnt; j++) ents[j].b = null;
      this.nEnt = n;
    }

    // Halos and flames come from bitmap copies of the art's stamps (see `still`).
    halo(r, a) {
      var g = this.g, list = this.glows;
      g.globalCompositeOperation = 'lighter';
      g.globalAlpha = a;
      for (var i = 0; i < this.nEnt; i++) {
        var e = this.ents[i], c = e.b.color;
        if (!e.under) g.drawImage(list[c] || still(list, c, copyStamp(SV.drawGlow, c, 128)), e.x - r, e.y - r, 2 * r, 2 * r);
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    // The night's wide and near halos, 124 at 0.3 and 62 at 0.85, are one additive stamp per
    // colour drawn at the lamp factor: the same sum of light for half the copies.
    nightHalo(L) {
      var g = this.g, list = this.halos;
      g.globalCompositeOperation = 'lighter';
      g.globalAlpha = L;
      for (var i = 0; i < this.nEnt; i++) {
        var e = this.ents[i], c = e.b.color;
        if (e.under) continue;
        g.drawImage(list[c] || still(list, c, nightHaloStamp(c)), e.x - 124, e.y - 124, 248, 248);
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    flames(L) {
      var g = this.g, t = this.t, list = this.cores;
      g.globalCompositeOperation = 'lighter';
      for (var i = 0; i < this.nEnt; i++) {
        var e = this.ents[i], c = e.b.color;
        if (e.under) continue;
        g.globalAlpha = (0.62 + 0.1 * Math.sin(5 * t + 1.7 * e.b.id)) * L;
        g.drawImage(list[c] || still(list, c, copyStamp(SV.drawCore, c, 64)), e.x - R, e.y - R, 2 * R, 2 * R);
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    power() {
      var blinkOff = Math.sin(14 * this.t) < 0;
      for (var i = 0; i < this.nEnt; i++) {
        var e = this.ents[i], b = e.b;
        if (!b.power || e.under || (b.ttl < 3 && blinkOff)) continue;
        SV.drawPowerIcon(this.g, b.power, e.x, e.y, this.t);
      }
    }

    water(game, dt) {
      var g = this.g, o = this.o, fx = game.fx, blow = game.blow;
      var D = fx.back > 0 || blow < 0 ? -2.4 : blow > 0 ? 3.4 : fx.slow > 0 ? 0.35 : 1;
      g.lineCap = 'round';
      g.lineWidth = 1.5;
      g.strokeStyle = this.foam;
      var list = this.streaks, leads = this.scene.lead, lastP = null, lead = 0, q = -1;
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
    poolFill(T, q) {
      var list = this.pools.get(T);
      if (!list) this.pools.set(T, list = []);
      var gr = list[q];
      if (!gr) {
        var d = q / 64;
        gr = list[q] = this.g.createRadialGradient(0, 0, 2, 0, 0, 40 + 8 * d);
        gr.addColorStop(0, '#02030c');
        gr.addColorStop(0.3 + 0.25 * d, '#060a22');
        gr.addColorStop(1, T.water[1]);
      }
      return gr;
    }

    whirl(path, game, T) {
      var g = this.g, end = path.end, cx = end.x, cy = end.y, t = this.t, i, a;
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
      g.fillStyle = this.poolFill(T, Math.round(SV.clamp(d, 0, 1) * 64));
      disc(g, 0, 0, r - 2);
      g.translate(-cx, -cy);
      g.strokeStyle = this.foam;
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

    // The night's live light map: the baked map plus one light stamp per lantern, shot,
    // ring and a few more, at a quarter of the board's resolution, multiplied over the scene.
    shine(game, night) {
      var src = night.light, sc = this.scene, w = this.weather, L = w.lamp, F = w.flash, i, e, q;
      if (!this.lm || this.lm.width !== src.width || this.lm.height !== src.height) {
        this.lm = SV.makeCanvas(src.width, src.height);
        this.lg = this.lm.getContext('2d');
      }
      var lg = this.lg, W = src.width, H = src.height;
      lg.setTransform(1, 0, 0, 1, 0, 0);
      lg.globalAlpha = 1;
      lg.globalCompositeOperation = 'copy';
      lg.drawImage(src, 0, 0);
      if (w.wet > 0) {
        lg.globalCompositeOperation = 'source-over';
        lg.globalAlpha = 0.34 * w.wet;
        lg.fillStyle = 'rgb(6,10,30)';
        lg.fillRect(0, 0, W, H);
        lg.globalAlpha = 1;
      }
      lg.globalCompositeOperation = 'lighter';
      if (F > 0.01) {
        lg.globalAlpha = Math.min(1, 0.9 * F);
        lg.fillStyle = 'rgb(200,215,255)';
        lg.fillRect(0, 0, W, H);
        lg.globalAlpha = 1;
      }
      // Stamps go on at whole pixels of the map, pre-scaled to their size there: blending
      // without resampling costs the software rasteriser a third as much, and half a pixel
      // of the map (two board units) is lost in a light 165 units wide.
      var m = night.scale;
      this.lmM = m;
      this.lmX = m * sc.mx;
      this.lmY = m * sc.my;
      for (i = 0; i < this.nEnt; i++) {
        e = this.ents[i];
        this.light(e.x, e.y, e.b.color, 165, (e.under ? 0.35 : 0.62) * L);
      }
      for (i = 0; i < game.shots.length; i++) { q = game.shots[i]; this.light(q.x, q.y, q.color, 190, 1); }
      for (i = 0; i < this.stray.length; i++) { q = this.stray[i]; this.light(q.x, q.y, q.color, 190, 1); }
      var s = game.shooter;
      this.light(s.x + 46 * Math.cos(s.angle), s.y + 46 * Math.sin(s.angle), s.cur, 190, 0.85);
      this.light(s.x, s.y, SV.LAMP, 105, 0.55);
      if (game.lotus) this.light(game.lotus.x, game.lotus.y, 0, 120, 0.7);
      for (i = 0; i < game.chains.length; i++) {
        var end = game.chains[i].path.end;
        this.light(end.x, end.y, 3, 95, 0.55);
        if (game.danger > 0.2) this.light(end.x, end.y, 0, 170, game.danger);
      }
      for (i = 0; i < this.rings.length; i++) {
        q = this.rings[i];
        var a = 1 - q.t / q.life;
        if (a > 0) this.light(q.x, q.y, q.k, 3 * q.to, a);
      }
      lg.globalAlpha = 1;
      lg.globalCompositeOperation = 'source-over';
      var g = this.g;
      g.globalCompositeOperation = 'multiply';
      this.ve(this.lm);
      g.globalCompositeOperation = 'source-over';
    }

    // One light stamp on the live map, centred on board point (x, y) to the nearest pixel.
    light(x, y, color, r, a) {
      var d = 2 * r * this.lmM, key = color * 65536 + Math.round(8 * d);
      var im = this.stamps.get(key);
      if (!im) im = still(this.stamps, key, lightStamp(color, d));
      var h = im.width / 2, lg = this.lg;
      lg.globalAlpha = a;
      lg.drawImage(im, Math.round(this.lmM * x + this.lmX - h), Math.round(this.lmM * y + this.lmY - h));
    }

    lamps(night) {
      var g = this.g, w = this.weather, L = w.lamp, clear = 1 - w.wet, t = this.t, i, l, A;
      var list = night.lamps;
      g.globalCompositeOperation = 'lighter';
      for (i = 0; i < list.length; i++) {
        l = list[i];
        A = flicker(t, l.p) * L;
        SV.drawLight(g, l.x, l.y, SV.LAMP, l.hut ? 17 : 30, 0.8 * A);
      }
      // Additive drawing is order-free, so the paper lanterns' flames come in a second pass.
      g.fillStyle = 'rgb(255,236,180)';
      for (i = 0; i < list.length; i++) {
        l = list[i];
        if (l.hut) continue;
        A = flicker(t, l.p) * L;
        if (A <= 0) continue;
        g.globalAlpha = Math.min(1, A);
        disc(g, l.x, l.y, 2.6);
      }
      if (clear > 0) {
        g.fillStyle = '#cfe0ff';
        var stars = night.stars;
        for (i = 0; i < stars.length; i++) {
          var st = stars[i], sn = Math.max(0, Math.sin(t * st.v + st.p));
          A = sn * sn * sn * clear;
          if (A <= 0.03) continue;
          var z = st.s;
          g.globalAlpha = A;
          g.fillRect(st.x - z, st.y - 0.4 * z, 2 * z, 0.8 * z);
          g.fillRect(st.x - 0.4 * z, st.y - z, 0.8 * z, 2 * z);
        }
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    lotus(L) {
      var g = this.g, life = L.max - L.ttl;
      var s = Math.min(1, 3 * life) * Math.min(1, 2 * L.ttl);
      if (!(s > 0)) return;
      if (!this.lotusFill) {
        var gr = this.lotusFill = g.createRadialGradient(0, 0, 4, 0, 0, 46);
        gr.addColorStop(0, 'rgba(255,190,220,.75)');
        gr.addColorStop(1, 'rgba(255,190,220,0)');
      }
      g.save();
      g.translate(L.x, L.y);
      g.scale(s, s);
      g.fillStyle = this.lotusFill;
      disc(g, 0, 0, 46);
      g.save();
      g.rotate(0.15 * Math.sin(1.4 * this.t));
      g.strokeStyle = 'rgba(120,20,60,.35)';
      g.lineWidth = 0.8;
      for (var k = 0; k < PETALS.length; k++) {
        var ring = PETALS[k], n = ring[0], len = ring[1], wd = ring[2];
        g.rotate(0.39);
        g.fillStyle = ring[3];
        for (var i = 0; i < n; i++) {
          var a = TAU * i / n;
          g.rotate(a);
          SV.tracePetal(g, 2, len, wd);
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

    aim(game, hud) {
      var g = this.g, s = game.shooter, c = Math.cos(s.angle), n = Math.sin(s.angle);
      var col = SV.COLORS[s.cur].css, d, x, y, i;
      if (game.fx.aim > 0) {
        var h = game.trace(s.angle), len = h ? h.t : 1200;
        g.fillStyle = '#fff3a8';
        g.globalAlpha = 0.9;
        g.beginPath();
        for (d = 78 + (60 * this.t) % 18; d < len - 6; d += 18) {
          x = s.x + c * d; y = s.y + n * d;
          g.moveTo(x + 2.6, y);
          g.arc(x, y, 2.6, 0, TAU);
        }
        g.fill();
        g.globalAlpha = 1;
        if (h) {
          g.strokeStyle = col;
          g.lineWidth = 3;
          g.beginPath();
          g.arc(h.x, h.y, R, 0, TAU);
          g.stroke();
        }
      } else {
        g.fillStyle = col;
        for (i = 0; i < 6; i++) {
          d = 86 + 15 * i;
          g.globalAlpha = 0.6 - 0.09 * i;
          disc(g, s.x + c * d, s.y + n * d, 3.1 - 0.3 * i);
        }
        g.globalAlpha = 1;
      }
      var m = hud && hud.mouse;
      if (m) {
        g.beginPath();
        g.arc(m.x, m.y, 9, 0, TAU);
        g.strokeStyle = 'rgba(8,10,30,.7)';
        g.lineWidth = 5;
        g.stroke();
        g.strokeStyle = col;
        g.lineWidth = 2.5;
        g.stroke();
      }
    }

    // The rules drop a missed shot just outside the board; the player still sees it fly off.
    strays(game, dt) {
      var bay = this.bay, st = this.stray, i, q;
      for (i = 0; i < bay.length; i++) {
        q = bay[i];
        if (q.dead && (q.x < -50 || q.x > 1330 || q.y < -50 || q.y > 770)) {
          st.push({ x: q.x, y: q.y, vx: q.vx, vy: q.vy, color: q.color, roll: q.roll });
        }
      }
      bay.length = 0;
      for (i = 0; i < game.shots.length; i++) bay.push(game.shots[i]);
      var x0 = -this.mx - 60, x1 = 1340 + this.mx, y0 = -this.my - 60, y1 = 780 + this.my, n = 0;
      for (i = 0; i < st.length; i++) {
        q = st[i];
        q.x += q.vx * dt;
        q.y += q.vy * dt;
        q.roll += 9 * dt;
        if (q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) st[n++] = q;
      }
      st.length = n;
    }

    // The lanterns under the bridges (under true) or over them, all from the frame's one
    // transform, read once: the same pixels as drawing each inside save and restore.
    balls(under) {
      var g = this.g, m = null, e;
      for (var i = 0; i < this.nEnt; i++) {
        e = this.ents[i];
        if (!e.under === under) continue;
        if (!m) m = this.base(g.getTransform());
        SV.drawBallFrom(g, m, e.x, e.y, e.b.color, e.roll, e.a);
      }
      if (m) g.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }

    base(t) {
      var m = this.mat;
      m[0] = t.a; m[1] = t.b; m[2] = t.c; m[3] = t.d; m[4] = t.e; m[5] = t.f;
      return m;
    }

    shots(list, night) {
      var g = this.g;
      for (var j = 0; j < list.length; j++) {
        var q = list[j], a = Math.atan2(q.vy, q.vx), c = Math.cos(a), s = Math.sin(a);
        g.globalCompositeOperation = 'lighter';
        for (var i = 4; i >= 1; i--) {
          SV.drawGlow(g, q.x - c * 13 * i, q.y - s * 13 * i, q.color, 34 - 4 * i, 0.7 - 0.13 * i);
        }
        g.globalCompositeOperation = 'source-over';
        SV.drawBall(g, q.x, q.y, q.color, q.roll, a);
        if (night) {
          g.globalCompositeOperation = 'lighter';
          SV.drawCore(g, q.x, q.y, q.color, R, 0.8);
          g.globalCompositeOperation = 'source-over';
        }
      }
    }

    // ------------------------------------------------------------------ events and effects

    event(type, data) {
      var on = REACT[type];
      if (on) on(this, data);
    }

    burst(x, y, c, n, f) {
      if (f === undefined) f = 1;
      var parts = this.parts;
      for (var i = 0; i < n; i++) {
        var a = TAU * rnd(), v = (50 + 190 * rnd()) * f;
        parts.push({ x: x, y: y, vx: v * Math.cos(a), vy: v * Math.sin(a), c: c, t: 0, life: 0.4 + 0.5 * rnd(), r: 1.6 + 3.2 * rnd() });
      }
      if (parts.length > 700) parts.splice(0, parts.length - 700);
    }

    say(x, y, s, c, size, life) {
      if (life === undefined) life = 1.1;
      if (this.small) size *= 1.2;
      var g = this.g, f = font(size);
      g.font = f;
      // Up to 1.1 times the size while it pops up; a text wider than the board is centred.
      var m = Math.min(640, 0.55 * g.measureText(s).width + 12);
      this.texts.push({ x: SV.clamp(x, m, 1280 - m), y: SV.clamp(y, 90, 690), s: s, c: c, size: size, t: 0, life: life, font: f });
    }

    ring(x, y, r, to, life, c, k) {
      this.rings.push({ x: x, y: y, r: r, to: to, t: 0, life: life, c: c, k: k });
    }

    effects(dt) {
      var g = this.g, i, f, e;
      age(this.rings, dt);
      for (i = 0; i < this.rings.length; i++) {
        e = this.rings[i];
        f = e.t / e.life;
        var q = 1 - (1 - f) * (1 - f) * (1 - f);
        g.globalAlpha = 1 - f;
        g.strokeStyle = e.c;
        g.lineWidth = 7 * (1 - f) + 1;
        g.beginPath();
        g.arc(e.x, e.y, SV.lerp(e.r, e.to, q), 0, TAU);
        g.stroke();
      }
      g.globalAlpha = 1;
      if (this.parts.length) {
        age(this.parts, dt);
        g.globalCompositeOperation = 'lighter';
        var drag = 1 - 2.6 * dt;
        for (i = 0; i < this.parts.length; i++) {
          e = this.parts[i];
          e.vx *= drag;
          e.vy = e.vy * drag + 90 * dt;
          e.x += e.vx * dt;
          e.y += e.vy * dt;
          f = 1 - e.t / e.life;
          g.globalAlpha = f;
          g.fillStyle = e.c;
          disc(g, e.x, e.y, e.r * f + 0.3);
        }
        g.globalAlpha = 1;
        g.globalCompositeOperation = 'source-over';
      }
      if (this.texts.length) {
        age(this.texts, dt);
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        g.lineJoin = 'round';
        g.lineWidth = 6;
        g.strokeStyle = 'rgba(20,6,24,.82)';
        for (i = 0; i < this.texts.length; i++) {
          e = this.texts[i];
          f = e.t / e.life;
          var sc = f < 0.12 ? 0.6 + 0.5 * f / 0.12 : Math.max(1, 1.1 - (f - 0.12));
          g.globalAlpha = Math.min(1, 3 * (1 - f));
          g.font = e.font;
          g.fillStyle = e.c;
          g.save();
          g.translate(e.x, e.y - 34 * f);
          g.scale(sc, sc);
          g.strokeText(e.s, 0, 0);
          g.fillText(e.s, 0, 0);
          g.restore();
        }
        g.globalAlpha = 1;
      }
    }

    fireflies(dt) {
      var g = this.g, t = this.t, mx = this.mx, my = this.my, W = 1280 + 2 * mx, i, f, A;
      g.globalCompositeOperation = 'lighter';
      for (i = 0; i < this.flies.length; i++) {
        f = this.flies[i];
        f.a += 3 * 2.4 * (rnd() - 0.5) * dt;
        f.x += 13 * Math.cos(f.a) * dt;
        if (f.x < -mx) f.x += W; else if (f.x > 1280 + mx) f.x -= W;
        f.y = SV.clamp(f.y + 13 * Math.sin(f.a) * dt, 60 - my, 720 + my);
        A = glimmer(t, f.p);
        if (A > 0) SV.drawGlow(g, f.x, f.y, 1, 13, 0.9 * A);
      }
      g.fillStyle = 'rgb(255,250,190)';
      for (i = 0; i < this.flies.length; i++) {
        f = this.flies[i];
        A = glimmer(t, f.p);
        if (A <= 0) continue;
        g.globalAlpha = A;
        disc(g, f.x, f.y, 1.5);
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    // A glow at the screen's edges; the gradient is kept per colour and faded by alpha,
    // which gives the same pixels as a gradient towards the faded colour.
    edge(colour, a) {
      if (!(a > 0)) return;
      var g = this.g, gr = this.edges.get(colour);
      if (!gr) {
        gr = g.createRadialGradient(640, 360, 390, 640, 360, 740);
        gr.addColorStop(0, 'rgba(0,0,0,0)');
        gr.addColorStop(1, colour);
        this.edges.set(colour, gr);
      }
      g.save();
      g.translate(640, 360);
      g.scale(1 + 2 * this.mx / 1280, 1 + 2 * this.my / 720);
      g.translate(-640, -360);
      g.globalAlpha = Math.min(1, a);
      g.fillStyle = gr;
      g.fillRect(0, 0, 1280, 720);
      g.restore();
    }

    // ------------------------------------------------------------------ heads-up display

    hud(game, h, dt) {
      var g = this.g, small = this.small, lives = h.lives || 0, banked = h.banked || 0, i, x;
      var total = banked + game.score;
      if (this.shownScore === null) this.shownScore = banked;
      this.shownScore += (total - this.shownScore) * Math.min(1, 9 * dt);
      var from = h.waveFrom || 0;
      // A wave that began exactly at the next target has nothing left to fill: the tube is
      // full, not NaN (which would stick in the eased meter for the rest of the game).
      var goal = !game.endless ? SV.clamp(game.score / game.target, 0, 1)
        : game.target > from ? SV.clamp((game.score - from) / (game.target - from), 0, 1) : 1;
      this.meter += (goal - this.meter) * Math.min(1, 5 * dt);

      if (!this.bandFill) {
        var gr = this.bandFill = g.createLinearGradient(0, 0, 0, 58);
        gr.addColorStop(0, 'rgba(28,8,14,.94)');
        gr.addColorStop(0.75, 'rgba(28,8,14,.8)');
        gr.addColorStop(1, 'rgba(28,8,14,0)');
      }
      g.fillStyle = this.bandFill;
      g.fillRect(-this.mx, 0, 1280 + 2 * this.mx, 58);

      var hats = Math.min(lives, 6);
      if (hats > 0) {
        g.fillStyle = '#ead9a4';
        g.beginPath();
        for (i = 0; i < hats; i++) {
          x = 30 + 25 * i;
          g.moveTo(x - 11, 30);
          g.lineTo(x, 14);
          g.lineTo(x + 11, 30);
          g.quadraticCurveTo(x, 35, x - 11, 30);
        }
        g.fill();
        g.strokeStyle = '#8a6228';
        g.lineWidth = 1;
        g.beginPath();
        for (i = 0; i < hats; i++) {
          x = 30 + 25 * i;
          g.moveTo(x - 7, 25); g.lineTo(x + 7, 25);
          g.moveTo(x - 4, 19.5); g.lineTo(x + 4, 19.5);
        }
        g.stroke();
      }

      var lv = game.level, wave = game.endless ? game.wave : -1, tx = 118 + 25 * Math.max(0, lives - 3);
      if (wave !== this.titleWave || lv !== this.titleLevel || SV.lang !== this.titleLang || small !== this.titleSmall || tx !== this.titleX) {
        this.titleWave = wave;
        this.titleLevel = lv;
        this.titleLang = SV.lang;
        this.titleSmall = small;
        this.titleX = tx;
        this.fitTitle(game.endless ? SV.t('Con nước {0}', game.wave) + ' · ' + SV.t(lv.name)
          : lv.custom ? lv.name : (lv.index + 1) + '. ' + SV.t(lv.name), small, TITLE_END - tx);
      }
      g.textAlign = 'left';
      g.textBaseline = 'middle';
      g.font = this.titleFont;
      g.fillStyle = '#f6e7c6';
      g.fillText(this.titleText, tx, 25);

      g.fillStyle = '#2b1408';
      rrect(g, 436, 12, 408, 25, 12);
      g.fill();
      g.fillStyle = '#120a14';
      rrect(g, 440, 16, 400, 17, 8.5);
      g.fill();
      if (this.meter > 0.005) {
        g.save();
        g.clip();
        g.fillStyle = '#ffb938';
        g.fillRect(440, 16, 400 * this.meter, 17);
        g.fillStyle = 'rgba(255,250,215,.55)';
        g.fillRect(440, 17.5, 400 * this.meter, 5);
        g.restore();
      }
      g.strokeStyle = '#b9863f';
      g.lineWidth = 3;
      rrect(g, 437.5, 13.5, 405, 22, 11);
      g.stroke();
      g.lineWidth = 2;
      g.beginPath();
      for (i = 1; i <= 4; i++) {
        g.moveTo(440 + 80 * i, 14);
        g.lineTo(440 + 80 * i, 35);
      }
      g.stroke();
      if (!game.spawning) {
        g.textAlign = 'center';
        g.font = small ? HUD_FONT.dry[1] : HUD_FONT.dry[0];
        g.fillStyle = '#3a1404';
        g.fillText(SV.t('Dọn sạch dòng sông'), 640, 25.5);
      }

      var shown = Math.round(this.shownScore);
      if (shown !== this.scoreShown || SV.lang !== this.scoreLang) {
        this.scoreShown = shown;
        this.scoreLang = SV.lang;
        this.scoreText = SV.num(shown);
      }
      g.textAlign = 'right';
      g.font = small ? HUD_FONT.score[1] : HUD_FONT.score[0];
      g.fillStyle = '#ffe3a0';
      g.fillText(this.scoreText, 1280 - (small ? 92 : 72) - (this.canFull ? (small ? 70 : 48) : 0), 26);
    }

    // Sets titleFont and titleText so that title s fits in room units, measured once per
    // change of text or layout: a title that fits keeps its font; a longer one gets the
    // largest half-unit size that fits, and below TITLE_MIN its end gives way to an ellipsis.
    fitTitle(s, small, room) {
      var g = this.g, size = TITLE_SIZE[small ? 1 : 0], w;
      this.titleFont = small ? HUD_FONT.title[1] : HUD_FONT.title[0];
      this.titleText = s;
      g.font = this.titleFont;
      w = g.measureText(s).width;
      if (w <= room) return;
      // Glyph widths scale almost linearly with the size; the loop corrects what hinting adds.
      var k = Math.max(TITLE_MIN, Math.floor(2 * size * room / w) / 2);
      for (;;) {
        g.font = font(k, 600);
        w = g.measureText(s).width;
        if (w <= room || k <= TITLE_MIN) break;
        k = Math.max(TITLE_MIN, k - 0.5);
      }
      this.titleFont = g.font = font(k, 600);
      if (w > room) {
        var n = s.length;
        while (n > 1 && g.measureText(s.slice(0, n).trimEnd() + '…').width > room) n--;
        this.titleText = s.slice(0, n).trimEnd() + '…';
      }
    }
  }

  // A lamp's flicker and a firefly's glow at time t and phase p, each read by two passes.
  function flicker(t, p) { return 0.75 + 0.18 * Math.sin(4 * t + p) + 0.07 * Math.sin(11 * t + 3 * p); }
  function glimmer(t, p) {
    var s = Math.max(0, Math.sin(1.3 * t + p));
    return s * s;
  }

  // Puts stamp canvas c into list (an array or a map) under key i, to be replaced by an
  // ImageBitmap of itself once that is made: the same pixels, and Chromium records a copy of
  // a bitmap in about half the time of a copy of a canvas.
  function still(list, i, c) {
    if (list instanceof Map) list.set(i, c); else list[i] = c;
    if (typeof createImageBitmap === 'function') {
      createImageBitmap(c).then(function (b) {
        if (list instanceof Map) list.set(i, b); else list[i] = b;
      }, function () { /* keep the canvas */ });
    }
    return c;
  }

  // The art's stamp of colour c (drawn by draw, glow or core) copied pixel for pixel.
  function copyStamp(draw, c, size) {
    var im = SV.makeCanvas(size, size);
    draw(im.getContext('2d'), size / 2, size / 2, c, size / 2, 1);
    return im;
  }

  // A light stamp resampled once to d pixels across, centred in a canvas of whole pixels.
  function lightStamp(color, d) {
    var n = Math.ceil(d) + 1, c = SV.makeCanvas(n, n);
    SV.drawLight(c.getContext('2d'), n / 2, n / 2, color, d / 2, 1);
    return c;
  }

  // Both night halos of one colour in one image: 256 pixels for the wide halo's 248 units,
  // so the near one keeps the glow stamp's own resolution.
  function nightHaloStamp(color) {
    var c = SV.makeCanvas(256, 256), x = c.getContext('2d');
    x.globalCompositeOperation = 'lighter';
    SV.drawGlow(x, 128, 128, color, 128, 0.3);
    SV.drawGlow(x, 128, 128, color, 64, 0.85);
    return c;
  }

  // Reactions to the game's events; any type not listed draws nothing.
  var REACT = {
    fire: function (v) { v.kick = 1; },
    pop: function (v, d) {
      var pops = d.pops, notes = d.notes, pts = d.pts, c0 = pops[0].color, css = SV.COLORS[c0].css, i;
      for (i = 0; i < pops.length; i++) v.burst(pops[i].x, pops[i].y, SV.COLORS[pops[i].color].css, 11);
      v.ring(d.x, d.y, 20, 66 + 7 * pops.length, 0.45, css, c0);
      v.say(d.x, d.y, '+' + pts, css, 22 + Math.min(18, pts / 22));
      for (i = 0; i < notes.length; i++) {
        var nt = notes[i], s = nt.kind === 'combo' ? SV.t('Nổ dây chuyền ×{0}', nt.n)
          : nt.kind === 'streak' ? SV.t('Liên tiếp {0}', nt.n)
            : nt.n > 1 ? SV.t('Xuyên {0} khe!', nt.n) : SV.t('Xuyên khe!');
        v.say(d.x, d.y - 30 - 26 * i, s, '#fff1cf', 22, 1.5);
      }
      v.shake = Math.max(v.shake, Math.min(7, 0.5 * pops.length + 2 * d.lvl));
    },
    blast: function (v, d) {
      v.shake = 11;
      v.flash = 0.35;
      v.ring(d.x, d.y, 10, 1.5 * d.r, 0.6, '#ffd27a', SV.LAMP);
      v.burst(d.x, d.y, '#ffd27a', 20, 2);
      v.burst(d.x, d.y, '#ff6a4a', 20, 2);
      v.burst(d.x, d.y, '#fff4d0', 20, 2);
    },
    hit: function (v, d) { v.burst(d.x, d.y, '#dff3ff', 5, 0.6); },
    lotus: function (v, d) {
      v.burst(d.x, d.y, '#ffb3cf', 26, 1.3);
      v.say(d.x, d.y, SV.t('Sen +500'), '#ffd0e0', 28, 1.5);
    },
    power: function (v, d) { v.say(d.x, d.y + 34, SV.t(POWER_NAME[d.power] || ''), '#ffe9a8', 25, 1.6); },
    full: function (v) { v.say(640, 250, SV.t(FULL), '#ffe9a8', 34, 2.6); },
    wave: function (v, d) { v.say(640, 250, SV.t('Con nước thứ {0}', d.n), '#ffe9a8', 38, 2.2); },
    gustWarn: function (v, d) {
      if (d.dir > 0) v.say(640, 300, SV.t('Gió cuốn xuôi dòng!'), '#ffc58a', 30, 1.7);
      else v.say(640, 300, SV.t('Gió giật ngược!'), '#a8ecff', 30, 1.7);
    },
    go: function (v) { v.say(640, 250, SV.t('Bắn!'), '#ffe9a8', 44, 1); },
    sink: function (v, d) {
      var end = d.chain.path.end;
      v.burst(end.x, end.y, SV.COLORS[d.color].css, 4);
    },
    // Wall-clock timers: a win's fireworks go off whatever the frame time does.
    won: function (v) {
      for (var i = 0; i < 9; i++) {
        setTimeout(function (i) {
          v.burst(160 + 960 * rnd(), 120 + 420 * rnd(), SV.COLORS[i % 6].css, 30, 1.9);
        }, i * 190, i);
      }
    },
  };

  SV.View = View;
})(typeof window !== 'undefined' ? window : globalThis);
