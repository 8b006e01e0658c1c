// The heads-up row along the top of the board: the lives as conical hats, the level's or
// the wave's title, the progress tube and the score counting up to its total. Built by the
// view and drawn last in its frame, outside the screen shake; reads the game's public
// state, the shell's heads-up record (lives, banked, waveFrom) and the view's context,
// margins, compact flag and full-screen button. Never touches the rules' state, the
// effects or the light. The title and the score text are measured and written only when
// what they show changes.
import { font } from './art.js';
import { lang, num, t } from '../texts/i18n.js';
import { W, clamp } from '../rules/path.js';

var TITLE_SIZE = [17, 21];
// Fonts, normal and compact, made once rather than every frame.
var FONT = {
  title: TITLE_SIZE.map(function (size) { return font(size, 600); }),
  dry: [font(14), font(17)],
  score: [font(25), font(29)],
};
// The title ends this far before the tube's outer left edge (x 436), and shrinks no
// smaller than this size; what still does not fit loses the end of the river's name.
var TITLE_END = 436 - 6;
var TITLE_MIN = 11;
// The heads-up record the warm-up draws with.
var WARM = { lives: 3, banked: 0, waveFrom: 0 };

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

class Hud {
  constructor(view) {
    this.v = view;
    this.bandFill = null;
    // The title as drawn, and what it was fitted for.
    this.titleText = '';
    this.titleFont = '';
    this.titleWave = 0;
    this.titleLevel = null;
    this.titleLang = '';
    this.titleSmall = false;
    this.titleX = 0;
    // The score text, and the whole number and language it was written for.
    this.scoreText = '';
    this.scoreTextFor = NaN;
    this.scoreLang = '';
    this.warm = false;
    this.clear();
  }

  // Draws the row once with every text and fill it uses, to be drawn over: the first draw on
  // a page costs tens of milliseconds (fonts and the band's gradient used for the first
  // time), so the view makes it under the menu rather than in a level's first frame.
  warmUp(game) {
    this.draw({ score: 1, target: 1, endless: false, wave: 0, level: game.level, spawning: false }, WARM, 1);
    this.clear();
    this.warm = true;
  }

  // A new level: the tube starts empty and the score counts on from what was banked.
  clear() {
    this.meter = 0;
    this.easedScore = null;
  }

  draw(game, h, dt) {
    var v = this.v, g = v.g, small = v.small, lives = h.lives || 0, banked = h.banked || 0, i, x;
    var total = banked + game.score;
    if (this.easedScore === null) this.easedScore = banked;
    this.easedScore += (total - this.easedScore) * Math.min(1, 9 * dt);
    var from = h.waveFrom || 0;
    // A wave that began exactly at the next target has nothing left to fill: the tube is
    // full, not NaN (which would stick in the eased meter for the rest of the game).
    var goal = !game.endless ? clamp(game.score / game.target, 0, 1)
      : game.target > from ? clamp((game.score - from) / (game.target - from), 0, 1) : 1;
    this.meter += (goal - this.meter) * Math.min(1, 5 * dt);

    if (!this.bandFill) {
      var gr = this.bandFill = g.createLinearGradient(0, 0, 0, 58);
      gr.addColorStop(0, 'rgba(28,8,14,.94)');
      gr.addColorStop(0.75, 'rgba(28,8,14,.8)');
      gr.addColorStop(1, 'rgba(28,8,14,0)');
    }
    g.fillStyle = this.bandFill;
    g.fillRect(-v.mx, 0, W + 2 * v.mx, 58);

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
    if (wave !== this.titleWave || lv !== this.titleLevel || lang !== this.titleLang || small !== this.titleSmall || tx !== this.titleX) {
      this.titleWave = wave;
      this.titleLevel = lv;
      this.titleLang = lang;
      this.titleSmall = small;
      this.titleX = tx;
      this.fitTitle(game.endless ? t('Con nước {0}', game.wave) + ' · ' + t(lv.name)
        : lv.custom ? t(lv.name) : (lv.index + 1) + '. ' + t(lv.name), small, TITLE_END - tx);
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
      g.font = small ? FONT.dry[1] : FONT.dry[0];
      g.fillStyle = '#3a1404';
      g.fillText(t('Dọn sạch dòng sông'), W / 2, 25.5);
    }

    var shown = Math.round(this.easedScore);
    if (shown !== this.scoreTextFor || lang !== this.scoreLang) {
      this.scoreTextFor = shown;
      this.scoreLang = lang;
      this.scoreText = num(shown);
    }
    g.textAlign = 'right';
    g.font = small ? FONT.score[1] : FONT.score[0];
    g.fillStyle = '#ffe3a0';
    g.fillText(this.scoreText, W - (small ? 92 : 72) - (v.canFull ? (small ? 70 : 48) : 0), 26);
  }

  // Sets titleFont and titleText so that title s fits in room units, measured once per
  // change of text or layout: a title that fits keeps its font; a longer one gets the
  // largest half-unit size that fits, and below TITLE_MIN its end gives way to an ellipsis.
  fitTitle(s, small, room) {
    var g = this.v.g, size = TITLE_SIZE[small ? 1 : 0], w;
    this.titleFont = small ? FONT.title[1] : FONT.title[0];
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

export { Hud };
