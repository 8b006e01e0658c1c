// The renderer's page for the page tests of the view and the pieces it builds (heads-up row,
// effects, light): the harness page test/harness/view.html, whose `drive` steps real games,
// with timers on a paused fake clock (the delayed rebake runs only when a test advances it)
// and, in the page, a small course of our own and a stand-in game record reading it.
// `viewPage()` opens it before a file's tests and closes it after them, failing if the page
// logged errors; its `page` is set once the tests run. `openViewPage()` opens it alone, for a
// tool, which closes it with the session's `close`.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './browser.mjs';

export function viewPage() {
  const site = { page: null, session: null };
  before(async () => {
    site.session = await openViewPage();
    site.page = site.session.page;
  });
  after(async () => {
    const errors = site.session.errors;
    await site.session.close();
    assert.deepEqual(errors, [], 'the page logged errors');
  });
  return site;
}

export async function openViewPage() {
  const session = await openPage('test/harness/view.html');
  const { page } = session;
  await page.clock.install({ time: 1e12 });
  await page.clock.pauseAt(1e12 + 1000);
  await page.evaluate(() => {
    // The course starts inside the view (so it has a lead-in under a head bridge) and runs
    // under one bamboo bridge.
    const p = new SV.Path([[300, 300], [700, 300], [1000, 420], [1100, 600]], [[0.4, 0.5]]);
    window.fixLevel = { index: 7, name: 'Sông Cầu', theme: 'jade', shooter: [640, 560], glow: false, paths: [p] };
    window.standIn = (balls, shots) => ({
      chains: [{ path: p, balls }], shots: shots || [], lotus: null, state: 'play', danger: 0, blow: 0,
      fx: { slow: 0, back: 0, aim: 0 }, score: 0, target: 1000, spawning: true, endless: false, wave: 1,
      level: window.fixLevel, trace: () => null,
      shooter: { x: 640, y: 560, angle: -1.2, cool: 0, cur: 1, next: 2 },
    });
    window.ball = (s, extra) => Object.assign({ s, color: 2, id: Math.round(s * 10), spin: 0, grow: 1, power: null, ttl: 0 }, extra);
    // Scenes baked in one go, as the view counts them.
    Object.defineProperty(window, 'bakes', { get: () => drive.view.bakes });
    window.px = (x, y) => Array.from(drive.view.g.getImageData(x, y, 1, 1).data.slice(0, 3));
  });
  return session;
}
