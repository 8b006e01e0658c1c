// Draws every level on one sheet, build/levels.png, so all 40 course designs can be
// reviewed at a glance: rivers with their width of lanterns, bridges, crossings, the
// boat's pond, the whirlpool, the heads-up row, number, name and length.
// `node tools/level-sheet.mjs 7 23` draws only the levels given, larger, to build/levels-7-23.png.
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { launch, ROOT } from '../test/lib/browser.mjs';
import { loadRules } from './lib/rules.mjs';

const { LEVELS } = await loadRules();
const only = process.argv.slice(2).map(Number);
const levels = only.length ? only : [...Array(LEVELS).keys()];
const cols = only.length ? Math.min(2, levels.length) : 5;
const scale = only.length ? 0.75 : 0.3;

// Runs in the page, after path.js and levels.js.
function draw({ levels, cols, scale }) {
  const W = SV.W * scale, H = SV.H * scale, LABEL = 26, PAD = 8;
  const rows = Math.ceil(levels.length / cols);
  const canvas = document.createElement('canvas');
  canvas.width = cols * (W + PAD) + PAD;
  canvas.height = rows * (H + LABEL + PAD) + PAD;
  const g = canvas.getContext('2d');
  g.fillStyle = '#1b1f24';
  g.fillRect(0, 0, canvas.width, canvas.height);
  const COLOURS = ['#4fa3e0', '#e08a4f', '#7ad06a'];
  levels.forEach((i, k) => {
    const L = SV.level(i), ox = PAD + (k % cols) * (W + PAD), oy = PAD + Math.floor(k / cols) * (H + LABEL + PAD);
    g.save();
    g.translate(ox, oy + LABEL);
    g.beginPath();
    g.rect(0, 0, W, H);
    g.clip();
    g.scale(scale, scale);
    g.fillStyle = '#2c3b2f';
    g.fillRect(0, 0, SV.W, SV.H);
    g.fillStyle = 'rgba(255,255,255,0.08)';
    g.fillRect(0, 0, SV.W, 60);
    const trace = (p, from, to) => {
      g.beginPath();
      for (let s = from; s <= to; s += 2) { const o = p.at(s); if (s === from) g.moveTo(o.x, o.y); else g.lineTo(o.x, o.y); }
    };
    L.paths.forEach((p, c) => {
      // The lanterns' width, then the centre line; the source end is drawn faint.
      g.lineCap = 'round';
      g.lineJoin = 'round';
      g.strokeStyle = COLOURS[c] + '55';
      g.lineWidth = 2 * SV.R;
      trace(p, 0, p.len);
      g.stroke();
      g.strokeStyle = COLOURS[c];
      g.lineWidth = 3;
      trace(p, 0, p.len);
      g.stroke();
      // Direction marks every 400 units.
      g.fillStyle = '#fff';
      for (let s = 200; s < p.len; s += 400) {
        const o = p.at(s);
        g.beginPath();
        g.moveTo(o.x + o.tx * 14, o.y + o.ty * 14);
        g.lineTo(o.x - o.tx * 8 - o.ty * 9, o.y - o.ty * 8 + o.tx * 9);
        g.lineTo(o.x - o.tx * 8 + o.ty * 9, o.y - o.ty * 8 - o.tx * 9);
        g.fill();
      }
    });
    // Bridges over the water, drawn after every river so they lie on top.
    L.paths.forEach((p) => {
      for (const [a, b] of p.bridges) {
        g.strokeStyle = '#8a5a2b';
        g.lineWidth = 2 * SV.R + 10;
        g.lineCap = 'butt';
        trace(p, a, b);
        g.stroke();
        g.strokeStyle = '#c99a5b';
        g.lineWidth = 2 * SV.R;
        trace(p, a, b);
        g.stroke();
      }
    });
    L.paths.forEach((p) => {
      const e = p.end;
      g.strokeStyle = '#111';
      g.lineWidth = 5;
      g.beginPath();
      g.arc(e.x, e.y, 26, 0, 2 * Math.PI);
      g.stroke();
      g.fillStyle = '#6b2a8a';
      g.fill();
    });
    const [bx, by] = L.shooter;
    g.setLineDash([10, 8]);
    g.strokeStyle = '#ffd75e';
    g.lineWidth = 3;
    g.beginPath();
    g.arc(bx, by, 90, 0, 2 * Math.PI);
    g.stroke();
    g.setLineDash([]);
    g.fillStyle = '#ffd75e';
    g.beginPath();
    g.arc(bx, by, 28, 0, 2 * Math.PI);
    g.fill();
    g.restore();
    g.fillStyle = '#eee';
    g.font = `${Math.round(LABEL * 0.62)}px sans-serif`;
    g.textBaseline = 'middle';
    const x = L.paths.crossings ? `, ${L.paths.crossings}×` : '';
    g.fillText(`${i}  ${L.name}  (${L.paths.map((p) => p.len).join(' + ')}${x})`, ox + 2, oy + LABEL / 2);
  });
  return canvas.toDataURL('image/png');
}

const browser = await launch();
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><meta charset="utf-8"><body></body>');
  for (const f of ['path.js', 'levels.js']) await page.addScriptTag({ path: path.join(ROOT, 'game/js', f) });
  const data = await page.evaluate(draw, { levels, cols, scale });
  const out = path.join(ROOT, 'build', only.length ? `levels-${only.join('-')}.png` : 'levels.png');
  mkdirSync(path.dirname(out), { recursive: true });
  writeFileSync(out, Buffer.from(data.split(',')[1], 'base64'));
  console.log(path.relative(ROOT, out));
} finally {
  await browser.close();
}
