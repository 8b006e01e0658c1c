// The effects: how the view answers the game's events. Sparks, widening rings and floating
// texts are lists of short-lived records, aged by the frame time and drawn over the board
// at one place of the view's frame; the boat's recoil, the screen shake and the white flash
// are three numbers that ease back to 0 and that the view reads in its frame. Built by the
// view; reads the events' data and the view's context and compact flag. Never touches the
// rules' state, the heads-up row or the light (which reads the rings); the randomness of the
// sparks is the page's own.
import { COLORS, disc, font, LAMP, TAU } from './art.js';
import { t } from '../texts/i18n.js';
import { H, W, clamp, lerp } from '../rules/path.js';

var POWER_NAME = { slow: 'Nước lặng', back: 'Gió ngược', aim: 'Đom đóm dẫn đường', bomb: 'Pháo hoa!' };
var FULL = 'Nguồn đèn đã cạn — dọn sạch dòng sông!';
var EARLY = 'Sớm quá! Chờ hiệu lệnh';

function rnd() { return Math.random(); }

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

class Effects {
  constructor(view) {
    this.v = view;
    this.kick = 0;
    this.shake = 0;
    this.flash = 0;
    this.parts = [];
    this.texts = [];
    this.rings = [];
  }

  // A new level starts with no sparks, rings or texts, and still: no recoil, shake or flash.
  clear() {
    this.kick = 0;
    this.shake = 0;
    this.flash = 0;
    this.parts.length = 0;
    this.texts.length = 0;
    this.rings.length = 0;
  }

  // Recoil, shake and flash ease back at the start of every frame.
  settle(dt) {
    this.kick = Math.max(0, this.kick - 6 * dt);
    this.shake = Math.max(0, this.shake - 26 * dt);
    this.flash = Math.max(0, this.flash - dt);
  }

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

  // No texts while the view's `words` is off: the game behind the menu speaks no words
  // over its buttons.
  say(x, y, s, c, size, life) {
    if (this.v.words === false) return;
    if (life === undefined) life = 1.1;
    if (this.v.small) size *= 1.2;
    size *= this.v.big || 1;
    var g = this.v.g, f = font(size);
    g.font = f;
    // Up to 1.1 times the size while it pops up: a text that would then reach past the
    // board's edges (a long one, large and compact) is made smaller to fit, and centred.
    var w = g.measureText(s).width, room = W - 2 * 12;
    if (1.1 * w > room) {
      size *= room / (1.1 * w);
      g.font = f = font(size);
      w = g.measureText(s).width;
    }
    var m = Math.min(W / 2, 0.55 * w + 12);
    this.texts.push({ x: clamp(x, m, W - m), y: clamp(y, 90, H - 30), s: s, c: c, size: size, t: 0, life: life, font: f });
  }

  ring(x, y, r, to, life, c, k) {
    this.rings.push({ x: x, y: y, r: r, to: to, t: 0, life: life, c: c, k: k });
  }

  draw(dt) {
    var g = this.v.g, i, f, e;
    age(this.rings, dt);
    for (i = 0; i < this.rings.length; i++) {
      e = this.rings[i];
      f = e.t / e.life;
      var q = 1 - (1 - f) * (1 - f) * (1 - f);
      g.globalAlpha = 1 - f;
      g.strokeStyle = e.c;
      g.lineWidth = 7 * (1 - f) + 1;
      g.beginPath();
      g.arc(e.x, e.y, lerp(e.r, e.to, q), 0, TAU);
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
}

// Reactions to the game's events; any type not listed draws nothing.
var MID = W / 2;
var REACT = {
  fire: function (fx) { fx.kick = 1; },
  pop: function (fx, d) {
    var pops = d.pops, notes = d.notes, pts = d.pts, c0 = pops[0].color, css = COLORS[c0].css, i;
    for (i = 0; i < pops.length; i++) fx.burst(pops[i].x, pops[i].y, COLORS[pops[i].color].css, 11);
    fx.ring(d.x, d.y, 20, 66 + 7 * pops.length, 0.45, css, c0);
    fx.say(d.x, d.y, '+' + pts, css, 22 + Math.min(18, pts / 22));
    for (i = 0; i < notes.length; i++) {
      var nt = notes[i], s = nt.kind === 'combo' ? t('Nổ dây chuyền ×{0}', nt.n)
        : nt.kind === 'streak' ? t('Liên tiếp {0}', nt.n)
          : nt.n > 1 ? t('Xuyên {0} khe!', nt.n) : t('Xuyên khe!');
      fx.say(d.x, d.y - 30 - 26 * i, s, '#fff1cf', 22, 1.5);
    }
    fx.shake = Math.max(fx.shake, Math.min(7, 0.5 * pops.length + 2 * d.lvl));
  },
  blast: function (fx, d) {
    fx.shake = 11;
    fx.flash = 0.35;
    fx.ring(d.x, d.y, 10, 1.5 * d.r, 0.6, '#ffd27a', LAMP);
    fx.burst(d.x, d.y, '#ffd27a', 20, 2);
    fx.burst(d.x, d.y, '#ff6a4a', 20, 2);
    fx.burst(d.x, d.y, '#fff4d0', 20, 2);
  },
  hit: function (fx, d) { fx.burst(d.x, d.y, '#dff3ff', 5, 0.6); },
  lotus: function (fx, d) {
    fx.burst(d.x, d.y, '#ffb3cf', 26, 1.3);
    fx.say(d.x, d.y, t('Sen +500'), '#ffd0e0', 28, 1.5);
  },
  power: function (fx, d) { fx.say(d.x, d.y + 34, t(POWER_NAME[d.power] || ''), '#ffe9a8', 25, 1.6); },
  full: function (fx) { fx.say(MID, 250, t(FULL), '#ffe9a8', 34, 2.6); },
  wave: function (fx, d) { fx.say(MID, 250, t('Con nước thứ {0}', d.n), '#ffe9a8', 38, 2.2); },
  gustWarn: function (fx, d) {
    if (d.dir > 0) fx.say(MID, 300, t('Gió cuốn xuôi dòng!'), '#ffc58a', 30, 1.7);
    else fx.say(MID, 300, t('Gió giật ngược!'), '#a8ecff', 30, 1.7);
  },
  go: function (fx) { fx.say(MID, 250, t('Bắn!'), '#ffe9a8', 44, 1); },
  // The shell's own: a shot asked for before "go", a ring closing on the boat and a word.
  early: function (fx, d) {
    fx.ring(d.x, d.y, 74, 40, 0.4, '#cfe2ff', LAMP);
    fx.say(d.x, d.y - 80, t(EARLY), '#cfe2ff', 24, 1.2);
  },
  sink: function (fx, d) {
    var end = d.chain.path.end;
    fx.burst(end.x, end.y, COLORS[d.color].css, 4);
  },
  // Wall-clock timers: a win's fireworks go off whatever the frame time does. With motion
  // reduced they are left out: bright bursts all over the screen are what it spares.
  won: function (fx) {
    if (fx.v.calm) return;
    for (var i = 0; i < 9; i++) {
      setTimeout(function (i) {
        fx.burst(160 + 960 * rnd(), 120 + 420 * rnd(), COLORS[i % 6].css, 30, 1.9);
      }, i * 190, i);
    }
  },
};

export { Effects };
