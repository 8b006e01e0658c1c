// The game flow on plain web hosting, watched through the renderer it draws with: the mouse
// buttons, lives through restarts and in endless mode, what the attract game may show, the
// skies of endless waves, and the day-or-night look of levels started in a row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, screenOf, playing, shooter, unlike, clientPoint, cooled } from './lib.mjs';

const home = setup();

// Records the heads-up record of every frame and every renderer event and call.
const spy = (page) => page.evaluate(() => {
  const v = window.SOLVANE.view;
  window.__seen = { lives: [], events: [], says: [], skies: [] };
  const wrap = (obj, name, note) => {
    const f = obj[name];
    obj[name] = function (...a) { note(...a); return f.apply(this, a); };
  };
  wrap(v, 'draw', (g, dt, h) => { if (h) window.__seen.lives.push(h.lives); });
  wrap(v, 'event', (type) => window.__seen.events.push(type));
  wrap(v, 'say', (x, y, s, c, size, life) => window.__seen.says.push([x, y, s, c, size, life]));
  wrap(v.weather, 'set', (kind) => window.__seen.skies.push(kind));
});
const seen = (page) => page.evaluate(() => {
  const s = window.__seen;
  window.__seen = { lives: [], events: [], says: [], skies: [] };
  return s;
});
const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test('a left click fires at once, a right click swaps without aiming, a middle click only aims', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await playing(page, 0);
  const boat = await page.evaluate(() => ({ x: window.SOLVANE.game.shooter.x, y: window.SOLVANE.game.shooter.y }));
  const towards = (x, y) => Math.atan2(y - boat.y, x - boat.x);
  const cool = () => cooled(page);

  const s0 = await shooter(page);
  let p = await clientPoint(page, boat.x + 300, boat.y - 200);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down({ button: 'left' });
  const s1 = await shooter(page);
  assert.equal(s1.shots, s0.shots + 1, 'fired on the press, not the release');
  assert.ok(Math.abs(s1.angle - towards(boat.x + 300, boat.y - 200)) < 0.01);
  await page.mouse.up({ button: 'left' });
  await cool();

  await unlike(page);
  const s2 = await shooter(page);
  p = await clientPoint(page, boat.x - 300, boat.y - 100);
  // Moved there behind the pause screen, so that the move itself does not aim.
  await page.evaluate(() => window.SOLVANE.show('pause'));
  await page.mouse.move(p.x, p.y);
  await page.evaluate(() => window.SOLVANE.show(null));
  await page.mouse.down({ button: 'right' });
  await page.mouse.up({ button: 'right' });
  const s3 = await shooter(page);
  assert.deepEqual([s3.cur, s3.next, s3.shots], [s2.next, s2.cur, s2.shots]);
  assert.equal(s3.angle, s2.angle, 'a right click does not aim');
  await cool();

  await page.mouse.down({ button: 'middle' });
  await page.mouse.up({ button: 'middle' });
  const s4 = await shooter(page);
  assert.equal(s4.shots, s3.shots);
  assert.ok(Math.abs(s4.angle - towards(boat.x - 300, boat.y - 100)) < 0.01, 'a middle click aims');
  assert.equal(await page.evaluate(() => document.querySelectorAll('[data-screen]:not([hidden])').length), 0);
  await tab.end();
});

test('a restart from the pause screen costs a life but never the last, and says so; a loss shows on the hats at once; endless shows one life and keeps it', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await spy(page);
  const labels = [];
  const restart = async () => {
    await page.evaluate(() => window.SOLVANE.pause());
    assert.equal(await screenOf(page), 'pause');
    labels.push(await page.textContent('[data-screen="pause"] [data-act="restart"]'));
    await page.click('[data-screen="pause"] [data-act="restart"]');
    assert.equal(await screenOf(page), null);
    await seen(page);
    await frame(page);
    return (await seen(page)).lives.at(-1);
  };
  const lose = () => page.evaluate(() => {
    const S = window.SOLVANE;
    S.game.state = 'lost';
    S.finish();
    return document.querySelector('#resText').textContent;
  });

  await page.evaluate(() => window.SOLVANE.play(2));
  await frame(page);
  assert.equal((await seen(page)).lives.at(-1), 3);
  assert.equal(await restart(), 2);
  // The rules' loss: the hats drop at once, the result follows its drain.
  await page.evaluate(() => {
    const g = window.SOLVANE.game;
    g.state = 'lost';
    g.emit('lost', {});
    window.__seen.lives = [];
  });
  await frame(page);
  assert.deepEqual([...new Set((await seen(page)).lives)], [1]);
  await page.waitForFunction(() => window.__screen() === 'result', null, { timeout: 10000 });
  assert.equal(await page.textContent('#resText'), 'Còn 1 lượt. Màn này bắt đầu lại từ đầu.');
  await page.click('#resMain');
  assert.equal(await restart(), 1);
  assert.equal(await restart(), 1);
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.index), 2);
  assert.equal(await lose(), 'Bạn vẫn chơi tiếp được từ màn này, nhưng điểm tính lại từ 0.');

  await page.evaluate(() => window.SOLVANE.play(4, true));
  await frame(page);
  assert.equal((await seen(page)).lives.at(-1), 1);
  assert.equal(await restart(), 1);
  for (let k = 0; k < 2; k++) {
    await lose();
    assert.equal(await page.textContent('#resMain'), 'Chơi lại');
    await page.click('#resMain');
    await frame(page);
    assert.equal((await seen(page)).lives.at(-1), 1);
  }
  const costs = 'Chơi lại màn này (mất một lượt)', free = 'Chơi lại màn này';
  assert.deepEqual(labels, [costs, free, free, free]);
  // The English label, as the pause screen writes it.
  await page.evaluate(() => { SV.setLang('en'); window.SOLVANE.play(2); window.SOLVANE.pause(); });
  assert.equal(await page.textContent('[data-screen="pause"] [data-act="restart"]'), 'Restart level (costs a life)');
  await tab.end();
});

test('over the attract game neither the start call nor the empty-source call nor any floating text shows, and in play they do', { timeout: 90000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await spy(page);
  // A new attract game from its opening, played fast until its source runs dry, through the
  // frame loop: what the loop lets the renderer show over the menu is under test.
  await page.evaluate(() => { window.SOLVANE.play(0); window.SOLVANE.show('pause'); });
  await page.click('[data-screen="pause"] [data-act="quit"]');
  await seen(page);
  await page.evaluate(() => {
    window.__attract = window.SOLVANE.game;
    window.__ff(12, 1);
    // The most floating texts alive at once over the menu.
    const fx = window.SOLVANE.view.effects;
    window.__words = 0;
    const watch = () => { window.__words = Math.max(window.__words, fx.texts.length); if (window.__attract) requestAnimationFrame(watch); };
    watch();
  });
  // Until its source runs dry, or it is lost and a new attract game takes over.
  await page.waitForFunction(() => !window.__attract.spawning || window.SOLVANE.game !== window.__attract, null, { timeout: 60000 });
  const attract = await seen(page);
  assert.ok(!attract.events.includes('go') && !attract.events.includes('full'), attract.events.join());
  assert.ok(attract.events.includes('fire'), 'other events still reach the renderer');
  assert.deepEqual(attract.lives, [], 'no heads-up display over the attract game');
  assert.ok(attract.events.includes('pop'), 'the attract game should have scored');
  assert.equal(await page.evaluate(() => { const n = window.__words; window.__attract = null; return n; }), 0, 'floating texts over the menu');

  await page.evaluate(() => window.SOLVANE.play(0));
  await page.evaluate(() => window.__step(1, () => window.__seen.events.includes('full')));
  const play = await seen(page);
  assert.ok(play.events.includes('go'));
  assert.ok(await page.evaluate(() => window.SOLVANE.view.effects.texts.length > 0), 'play shows its floating texts');
  await tab.end();
});

test('every new endless wave brings a sky of its own, announced unless clear', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await spy(page);
  await page.evaluate(() => window.SOLVANE.play(5, true));
  await seen(page);
  const waves = await page.evaluate(() => {
    const S = window.SOLVANE;
    const out = [];
    for (let k = 0; k < 40; k++) {
      window.__seen.says.length = 0;
      window.__seen.skies.length = 0;
      S.game.add(S.game.target - S.game.score);
      out.push({ sky: S.game.sky, set: window.__seen.skies.slice(), says: window.__seen.says.filter((s) => s[3] === '#cfe2ff') });
    }
    return out;
  });
  const TEXT = { 1: 'Trời đổ mưa, nước lên nhanh', 2: 'Giông kéo tới!', 3: 'Nổi gió lớn!' };
  for (const w of waves) {
    assert.deepEqual(w.set, [w.sky]);
    assert.deepEqual(w.says, w.sky ? [[640, 330, TEXT[w.sky], '#cfe2ff', 30, 2.6]] : []);
  }
  const kinds = new Set(waves.map((w) => w.sky));
  assert.ok(kinds.has(0) && kinds.size > 2, `skies seen: ${[...kinds]}`);
  await tab.end();
});

test('no four levels started in a row look alike, by day or by night', { timeout: 30000 }, async () => {
  const tab = await home.open();
  const looks = await tab.page.evaluate(() => {
    const out = [];
    for (let k = 0; k < 200; k++) {
      window.SOLVANE.play(0);
      out.push(window.SOLVANE.game.level.glow ? 1 : 0);
    }
    return out.join('');
  });
  assert.ok(!/0000|1111/.test(looks), looks);
  assert.ok(/000|111/.test(looks), 'three in a row still happen');
  await tab.end();
});
