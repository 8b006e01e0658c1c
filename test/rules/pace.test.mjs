// The quality step (game/js/draw/pace.js) without a page: which rung it picks from a run of frame
// intervals, that it climbs back, that it settles on the edge, and that a machine that keeps up
// is never touched.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Pace } from '../../game/js/draw/pace.js';

const FLOOR = Pace.RUNGS.length - 1;

// Feeds `seconds` of frames `ms` apart; returns the rung after each frame that changed it.
function feed(p, ms, seconds, counting = true) {
  const steps = [];
  for (let t = 0; t < seconds * 1000; t += ms) if (p.frame(ms, counting)) steps.push(p.rung);
  return steps;
}

test('frames at the display pace never leave the top rung, whatever the jitter', () => {
  const p = new Pace();
  for (let i = 0; i < 3600; i++) assert.equal(p.frame(i % 10 === 0 ? 33.3 : 16.7, true), false);
  assert.equal(p.rung, 0);
  assert.deepEqual({ ...p.step }, { scale: 1, halo: 1 / 16, live: 1 / 24, share: 1 });
});

test('slow frames step down one rung per second and a half, to the floor and no lower', () => {
  const p = new Pace();
  assert.deepEqual(feed(p, 50, 1.4), []);
  assert.deepEqual(feed(p, 50, 20), [1, 2, 3].slice(0, FLOOR));
  assert.equal(p.rung, FLOOR);
  const floor = p.step;
  assert.ok(floor.scale >= 0.5 && floor.share >= 0.5, 'the floor still draws half the rain at half the sharpness or more');
});

test('once frames keep up again it climbs back to the top, one rung per three seconds', () => {
  const p = new Pace();
  feed(p, 50, 20);
  const up = [];
  for (let t = 0; t < 30000 && p.rung > 0; t += 16.7) if (p.frame(16.7, true)) up.push([p.rung, Math.round(t / 1000)]);
  assert.deepEqual(up.map((u) => u[0]), [2, 1, 0].slice(3 - FLOOR));
  assert.ok(up[0][1] >= 2 && up[0][1] <= 4, `first step up after ${up[0][1]} s`);
});

test('a step up that is slow again is taken back, and the next try waits twice as long', () => {
  const p = new Pace();
  feed(p, 50, 2);
  assert.equal(p.rung, 1);
  const wait = () => { let t = 0; while (!p.frame(16.7, true) && t < 60000) t += 16.7; return t; };
  const first = wait();
  assert.equal(p.rung, 0);
  feed(p, 50, 1.6);
  assert.equal(p.rung, 1);
  const second = wait();
  assert.ok(second > 1.7 * first, `waited ${first} then ${second} ms`);
});

test('frames outside play and gaps over a quarter second (a hidden page) are not judged', () => {
  const p = new Pace();
  assert.deepEqual(feed(p, 50, 10, false), []);
  for (let i = 0; i < 100; i++) {
    p.frame(50, true);
    p.frame(50, true);
    assert.equal(p.frame(400, true), false);
  }
  assert.equal(p.rung, 0);
});
