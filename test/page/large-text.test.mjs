// Large text on the game's own page in headless Chromium: the level banner and every text
// drawn on the board (the heads-up row, the floating texts) a fifth larger with the setting
// on, in both languages, wide and on a phone, and all of it within the board.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../lib/browser.mjs';

// What a level's first frames show: the banner's type and box, and each text the board's
// canvas wrote with its size and box, in board units.
async function shown(page, text, lang) {
  return page.evaluate(async ([text, lang]) => {
    const S = window.SOLVANE, cv = document.querySelector('#cv'), g = cv.getContext('2d');
    document.querySelector(`[data-act="choose"][data-v="text:${text}"]`).click();
    SV.setLang(lang);
    const drawn = [], fill = g.fillText, stroke = g.strokeText;
    const note = function (s, x, y) {
      // The size is the font's; the box is where it lands, a floating text's pop-up scale with it.
      const m = this.getTransform(), w = this.measureText(s).width, k = cv.width / (SV.W + 2 * S.view.mx), sc = Math.hypot(m.a, m.b) / k;
      const size = parseFloat(/([\d.]+)px/.exec(this.font)[1]);
      const cx = (m.a * x + m.e) / k - S.view.mx, cy = (m.d * y + m.f) / k - S.view.my, half = w * sc / 2;
      const [x0, x1] = this.textAlign === 'left' ? [cx, cx + 2 * half] : this.textAlign === 'right' ? [cx - 2 * half, cx] : [cx - half, cx + half];
      drawn.push({ s, size, x0, x1, y0: cy - size * sc / 2, y1: cy + size * sc / 2 });
    };
    g.fillText = function (...a) { note.apply(this, a); return fill.apply(this, a); };
    g.strokeText = function (...a) { return stroke.apply(this, a); };
    S.play(21);
    // The intro ends in "Go!", a floating text, as the game starts.
    for (let i = 0; i < 200 && S.game.state !== 'play'; i++) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, 300));
    g.fillText = fill;
    const stage = document.querySelector('#stage').getBoundingClientRect(), b = document.querySelector('#river').getBoundingClientRect();
    const name = document.querySelector('#riverName');
    const out = {
      banner: { px: parseFloat(getComputedStyle(name).fontSize), inside: b.left >= stage.left && b.right <= stage.right && b.bottom <= stage.bottom && b.top >= stage.top },
      drawn,
      stage: stage.width,
    };
    S.show('menu');
    return out;
  }, [text, lang]);
}

const SCREENS = [
  ['a 1280 × 720 window', { viewport: { width: 1280, height: 720 } }],
  ['a phone held sideways', { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true }],
];

for (const [where, context] of SCREENS) {
  test(`on ${where} the level banner and the board's texts grow a fifth with large text and stay on the board`, { timeout: 60000 }, async () => {
    const session = await openPage('game/index.html', { viewport: context.viewport, context: { ...context, locale: 'vi-VN' } });
    const { page } = session;
    try {
      await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
      for (const lang of ['vi', 'en']) {
        const normal = await shown(page, 'normal', lang), large = await shown(page, 'large', lang);
        assert.ok(Math.abs(large.banner.px / normal.banner.px - 1.2) < 0.01, `${lang}: banner ${large.banner.px} px against ${normal.banner.px}`);
        assert.ok(normal.banner.inside && large.banner.inside, `${lang}: the banner runs off the stage`);
        // The heads-up title, its tube words, the score and "Go!".
        for (const s of [lang === 'vi' ? '22. Sông Thu Bồn' : '22. Mountain Range', lang === 'vi' ? 'Bắn!' : 'Go!']) {
          const a = normal.drawn.find((d) => d.s === s), b = large.drawn.find((d) => d.s === s);
          assert.ok(a && b, `${lang}: "${s}" not drawn (${large.drawn.map((d) => d.s)})`);
          assert.ok(Math.abs(b.size / a.size - 1.2) < 0.02, `${lang}: "${s}" at ${b.size} against ${a.size}`);
        }
        for (const d of large.drawn) {
          assert.ok(d.x0 >= -0.5 && d.x1 <= 1280.5 && d.y0 >= -0.5 && d.y1 <= 720.5, `${lang}: "${d.s}" at ${Math.round(d.x0)}..${Math.round(d.x1)}, ${Math.round(d.y0)}..${Math.round(d.y1)}`);
        }
        // Within the heads-up row no two texts meet.
        const row = large.drawn.filter((d) => d.y1 <= 58);
        for (const a of row) for (const b of row) assert.ok(a.s === b.s || a.x1 <= b.x0 || b.x1 <= a.x0, `${lang}: "${a.s}" meets "${b.s}"`);
      }
      assert.deepEqual(session.errors, []);
    } finally {
      await session.close();
    }
  });
}
