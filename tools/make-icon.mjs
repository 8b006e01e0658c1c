#!/usr/bin/env node
// Draws the game's icon, a glowing paper lantern floating on a dark river at
// night, and writes it as PNG: game/icon.png (256 px, carried and served) and
// the other sizes of the Windows icon group and of the desktop packages in
// launcher/icon/. Deterministic: the same script always writes the same bytes.
// Usage: node tools/make-icon.mjs
import { deflateSync } from 'node:zlib';
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// ---------------------------------------------------------------- the scene
// Coordinates in the unit square, y downwards. Each layer gives a colour and a coverage.
const WATER = 0.64;                       // the far bank meets the river here
const L = { x: 0.5, y: 0.45, rx: 0.2, ry: 0.205 };  // the lantern's paper body
const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);
const clamp = (v, lo = 0, hi = 1) => Math.min(hi, Math.max(lo, v));
const smooth = (e0, e1, v) => { const t = clamp((v - e0) / (e1 - e0)); return t * t * (3 - 2 * t); };

// Rounded tile: outside it the icon is transparent.
function tile(u, v) {
  const r = 0.2, dx = Math.max(Math.abs(u - 0.5) - (0.5 - r), 0), dy = Math.max(Math.abs(v - 0.5) - (0.5 - r), 0);
  return Math.hypot(dx, dy) <= r;
}

function sky(u, v) {
  let c = mix([22, 26, 64], [8, 9, 26], clamp(v / WATER));
  // A few stars, fixed.
  for (const [sx, sy, s] of [[0.16, 0.14, 0.012], [0.8, 0.1, 0.01], [0.88, 0.3, 0.008], [0.27, 0.34, 0.007], [0.68, 0.2, 0.006]]) {
    const d = Math.hypot(u - sx, v - sy);
    if (d < s) c = mix(c, [230, 230, 255], 1 - d / s);
  }
  // The far bank: low dark hills.
  const bank = WATER - 0.05 - 0.035 * Math.sin(u * 7.1 + 0.6) - 0.02 * Math.sin(u * 17.3);
  if (v > bank) c = [6, 10, 20];
  return c;
}

// The paper body: warm light inside, darker towards the rim, with ribs.
function lantern(u, v) {
  const nx = (u - L.x) / L.rx, ny = (v - L.y) / L.ry, r2 = nx * nx + ny * ny;
  if (r2 > 1) return null;
  const rim = Math.sqrt(r2);
  let c = mix([255, 236, 160], [255, 122, 38], smooth(0.0, 0.75, rim));
  c = mix(c, [150, 28, 22], smooth(0.7, 1.0, rim));
  // Ribs: curves of constant |nx| / sqrt(1 - ny²), darker lines on the paper.
  const w = Math.sqrt(Math.max(1e-6, 1 - ny * ny)), t = nx / w;
  for (const k of [-0.75, -0.38, 0, 0.38, 0.75]) {
    const d = Math.abs(t - k) * w * L.rx;
    if (d < 0.006) c = mix(c, [120, 30, 16], 0.55 * (1 - d / 0.006));
  }
  return c;
}

// The wooden caps at top and bottom and the little handle.
function caps(u, v) {
  const cap = (cy, hw, hh) => Math.abs(u - L.x) < hw && Math.abs(v - cy) < hh;
  if (cap(L.y - L.ry + 0.01, 0.085, 0.022) || cap(L.y + L.ry - 0.01, 0.1, 0.024)) return [58, 26, 12];
  const hd = Math.abs(Math.hypot(u - L.x, v - (L.y - L.ry - 0.01)) - 0.05);
  if (hd < 0.007 && v < L.y - L.ry - 0.01) return [40, 20, 10];
  return null;
}

function water(u, v) {
  const depth = (v - WATER) / (1 - WATER);
  let c = mix([10, 34, 52], [4, 14, 24], depth);
  // The lantern's reflection: mirrored about the waterline, broken by ripples.
  const ripple = Math.sin(v * 140 + Math.sin(u * 23) * 2);
  const my = 2 * (L.y + L.ry) - v + 0.004 * ripple, mu = u + 0.012 * Math.sin(v * 90);
  const ref = lantern(mu, my);
  if (ref) c = mix(c, ref, 0.55 * (1 - depth) * (ripple > -0.2 ? 1 : 0.35));
  // Light ripple lines across the river.
  const line = Math.abs(Math.sin(v * 70 + Math.sin(u * 9) * 1.5));
  if (line > 0.99) c = mix(c, [90, 140, 170], 0.3 * (1 - depth));
  return c;
}

// Warm glow around the lantern, added on top of everything.
function glow(u, v) {
  const d2 = ((u - L.x) ** 2) + ((v - L.y) ** 2) * 1.15;
  const g = 0.75 * Math.exp(-d2 / 0.045);
  return [255 * g, 150 * g, 60 * g];
}

function sample(u, v) {
  if (!tile(u, v)) return [0, 0, 0, 0];
  let c = v < WATER ? sky(u, v) : water(u, v);
  const g = glow(u, v);
  c = c.map((x, i) => x + g[i] * (v < WATER ? 1 : 0.6));
  c = lantern(u, v) || c;
  c = caps(u, v) || c;
  return [...c.map((x) => clamp(x, 0, 255)), 255];
}

// ---------------------------------------------------------------- raster and PNG
function render(size, ss = 6) {
  const px = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let j = 0; j < ss; j++) {
        for (let i = 0; i < ss; i++) {
          const s = sample((x + (i + 0.5) / ss) / size, (y + (j + 0.5) / ss) / size);
          r += s[0] * s[3]; g += s[1] * s[3]; b += s[2] * s[3]; a += s[3];
        }
      }
      const o = (y * size + x) * 4;
      if (a > 0) { px[o] = Math.round(r / a); px[o + 1] = Math.round(g / a); px[o + 2] = Math.round(b / a); }
      px[o + 3] = Math.round(a / (ss * ss));
    }
  }
  return px;
}

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}
function png(size, px) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6;  // 8 bits per channel, RGBA: 32 bits per pixel
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) px.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

writeFileSync(path.join(ROOT, 'game/icon.png'), png(256, render(256)));
mkdirSync(path.join(ROOT, 'launcher/icon'), { recursive: true });
// 512 is for the desktop packages only (tools/dist.sh); the exe's group stops at 256.
for (const size of [16, 24, 32, 48, 64, 128, 512]) {
  writeFileSync(path.join(ROOT, `launcher/icon/icon-${size}.png`), png(size, render(size)));
}
