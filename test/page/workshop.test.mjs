// The river workshop in headless Chromium on plain hosting: editing by mouse, touch and keys,
// rule markers gating the share code, opening codes, the rivers store across a reload, the
// automatic player's test in a Web Worker against tools/balance, and playing a river apart
// from the 40 levels' progress.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { openPage, ROOT } from '../lib/browser.mjs';

let session, page;
before(async () => {
  session = await openPage('game/index.html', { context: { locale: 'vi-VN' } });
  page = session.page;
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
});
after(async () => {
  const errors = session.errors;
  await session.close();
  assert.deepEqual(errors, [], 'the page logged errors');
});

const ws = (fn, arg) => page.evaluate(fn, arg);
const river = () => ws(() => window.SOLVANE.workshop().river);
const screen = () => ws(() => [...document.querySelectorAll('.screen')].find((e) => !e.hidden)?.dataset.screen ?? null);
// Client pixels of a board point, through the overlay and the renderer's margins.
const at = (x, y) => ws(([bx, by]) => {
  const r = document.querySelector('#wsMarks').getBoundingClientRect(), v = window.SOLVANE.view;
  return { x: r.left + ((bx + v.mx) / (1280 + 2 * v.mx)) * r.width, y: r.top + ((by + v.my) / (720 + 2 * v.my)) * r.height };
}, [x, y]);
// The workshop shown (from the menu if need be) on the river of `code`, or on level 0's.
const open = async (code) => ws((c) => {
  if (document.querySelector('[data-screen="workshop"]').hidden) {
    window.SOLVANE.show('menu');
    document.querySelector('[data-act="workshop"]').click();
  }
  window.SOLVANE.workshop().set(c ? SV.riverFromCode(c).river : SV.riverOfLevel(0), null);
}, code);

test('the menu opens the workshop on a blank river that keeps every rule but its length', async () => {
  await page.click('[data-act="workshop"]');
  assert.equal(await screen(), 'workshop');
  assert.deepEqual(await river(), await ws(() => SV.blankRiver()));
  assert.equal(await page.textContent('#wsStatus'), 'Sông phạm 1 luật: lưu được, nhưng chưa chia sẻ được');
  // The board shows the river being edited.
  assert.equal(await ws(() => window.SOLVANE.game.level.custom), true);
});

test('a mouse drags a point, adds one with a double click and deletes one with the right button', async () => {
  await open();
  const before = (await river()).courses[0];
  const from = await at(...before[5]), to = await at(before[5][0] + 40, before[5][1] - 30);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  const moved = (await river()).courses[0];
  assert.ok(Math.abs(moved[5][0] - (before[5][0] + 40)) <= 1 && Math.abs(moved[5][1] - (before[5][1] - 30)) <= 1, `${moved[5]}`);
  // Halfway between points 2 and 3: the new point goes between them.
  const mid = await at((before[2][0] + before[3][0]) / 2, (before[2][1] + before[3][1]) / 2 + 4);
  await page.mouse.dblclick(mid.x, mid.y);
  assert.equal((await river()).courses[0].length, before.length + 1);
  assert.deepEqual((await river()).courses[0][2], before[2]);
  assert.deepEqual((await river()).courses[0][4], before[3]);
  const p = await at(...before[2]);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  assert.equal((await river()).courses[0].length, before.length);
  assert.notDeepEqual((await river()).courses[0][2], before[2]);
});

test('a finger drags a point and deletes one by holding it; keys pick, move and delete', async () => {
  await open();
  const before = (await river()).courses[0];
  const touch = (type, p, id = 7) => ws(([t, x, y, i]) => {
    document.querySelector('#wsMarks').dispatchEvent(new PointerEvent(t, { pointerId: i, pointerType: 'touch', clientX: x, clientY: y, bubbles: true, button: 0 }));
  }, [type, p.x, p.y, id]);
  const a = await at(...before[4]), b = await at(before[4][0], before[4][1] + 50);
  await touch('pointerdown', a);
  await touch('pointermove', b);
  await touch('pointerup', b);
  assert.equal((await river()).courses[0][4][1], before[4][1] + 50);
  const c = await at(...before[6]);
  await touch('pointerdown', c, 8);
  await page.waitForTimeout(800);
  await touch('pointerup', c, 8);
  assert.equal((await river()).courses[0].length, before.length - 1);

  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('ArrowDown');
  const r = (await river()).courses[0];
  assert.deepEqual(r[1], [before[1][0] + 1, before[1][1] + 10]);
  await page.keyboard.press('Delete');
  assert.equal((await river()).courses[0].length, before.length - 2);
});

test('a river that breaks a rule can be saved, but gets no code to share until it keeps them all', async () => {
  await open();
  await page.click('[data-ws="boat"]');
  const onWater = await at(640, 130);
  await page.mouse.click(onWater.x, onWater.y);
  assert.deepEqual((await river()).boat, [640, 130]);
  assert.match(await page.textContent('#wsStatus'), /^Sông phạm 1 luật/);
  await page.click('[data-ws="panel"][data-v="share"]');
  assert.equal(await page.inputValue('#wsCode'), '');
  assert.equal(await page.isDisabled('[data-ws="copy"]'), true);
  assert.equal(await page.isDisabled('[data-ws="download"]'), true);
  await open();
  assert.equal(await page.textContent('#wsStatus'), 'Sông giữ đủ mọi luật');
  assert.equal(await page.inputValue('#wsCode'), await ws(() => SV.riverCode(SV.riverOfLevel(0))));
  assert.equal(await page.isDisabled('[data-ws="copy"]'), false);
});

test('rings and words of broken rules stay out from under the toolbar, however wide the window', async () => {
  // The overlay's pixels above the toolbar's foot in the markers' red or their labels' dark red.
  const under = () => ws(() => {
    const cv = document.querySelector('#wsMarks'), c = cv.getBoundingClientRect();
    const foot = document.querySelector('.wsBar').getBoundingClientRect().bottom - c.top;
    const rows = Math.floor(foot / c.height * cv.height);
    const px = cv.getContext('2d').getImageData(0, 0, cv.width, rows).data;
    let n = 0;
    for (let i = 0; i < px.length; i += 4) {
      const [r, g, b, a] = [px[i], px[i + 1], px[i + 2], px[i + 3]];
      if (a > 180 && ((r > 200 && g < 90 && b < 90) || (r > 40 && g === 0 && b === 0))) n++;
    }
    return n;
  });
  const size = page.viewportSize();
  try {
    for (const [width, height] of [[1280, 720], [700, 390]]) {
      await page.setViewportSize({ width, height });
      await open();
      await ws(() => {
        const r = SV.riverOfLevel(12);
        r.courses[0][2] = [560, 20];
        window.SOLVANE.workshop().set(r, null);
      });
      await page.waitForTimeout(100);
      assert.match(await page.textContent('#wsStatus'), /^Sông phạm/);
      assert.equal(await under(), 0, `${width} × ${height}`);
    }
  } finally {
    await page.setViewportSize(size);
  }
});

test('a pasted code opens its river; a bad one says why and leaves the river as it was', async () => {
  await open();
  const code = await ws(() => SV.riverCode({ ...SV.riverOfLevel(37), name: 'Ngã ba' }));
  for (const [text, message] of [['hello', 'Đây không phải mã sông Solvane'], [code.slice(0, -3), 'Mã sông bị hỏng hoặc thiếu'],
    [code.replace('SVR1', 'SVR7'), 'Mã này của một bản Solvane mới hơn']]) {
    const was = await river();
    await page.fill('#wsPaste', text);
    await page.click('[data-ws="openCode"]');
    assert.equal(await page.textContent('#wsShareMsg'), message);
    assert.deepEqual(await river(), was);
  }
  await page.fill('#wsPaste', code);
  await page.click('[data-ws="openCode"]');
  assert.equal(await page.textContent('#wsShareMsg'), 'Đã mở sông');
  assert.equal((await river()).name, 'Ngã ba');
  assert.equal((await river()).courses.length, 2);
});

test('a river downloads as a file that opens it again; a foreign file is refused', async () => {
  await open();
  await ws(() => { window.SOLVANE.workshop().river.name = 'Sông tệp'; window.SOLVANE.workshop().rebuild(); });
  await page.click('[data-ws="panel"][data-v="share"]');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-ws="download"]')]);
  assert.equal(download.suggestedFilename(), 'Sông-tệp.solvane-river.json');
  const text = readFileSync(await download.path(), 'utf8');
  assert.equal(JSON.parse(text).version, 1);
  const file = (name, body) => ({ name, mimeType: 'application/json', buffer: Buffer.from(body) });
  await open(await ws(() => SV.riverCode(SV.riverOfLevel(5))));
  const was = await river();
  await page.setInputFiles('#wsFile', file('x.json', '{"format":"other"}'));
  await page.waitForFunction(() => document.querySelector('#wsShareMsg').textContent === 'Đây không phải mã sông Solvane');
  assert.deepEqual(await river(), was);
  await page.setInputFiles('#wsFile', file('river.json', text));
  await page.waitForFunction(() => document.querySelector('#wsShareMsg').textContent === 'Đã mở sông');
  assert.equal((await river()).name, 'Sông tệp');
});

test('saved rivers come back after a reload, in their own store and never in the progress record', async () => {
  await open();
  await ws(() => { window.SOLVANE.workshop().river.name = 'Sông thử'; });
  await page.click('[data-ws="save"]');
  assert.equal(await page.textContent('#wsStatus'), 'Đã lưu');
  const progress = await ws(() => localStorage.getItem('solvane'));
  assert.ok(!String(progress).includes('SVR1'));
  await page.reload();
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
  await page.click('[data-act="workshop"]');
  await page.click('[data-ws="panel"][data-v="list"]');
  assert.equal(await page.textContent('#wsList li span'), 'Sông thử');
  await page.click('#wsList [data-ws="keepOpen"]');
  assert.equal((await river()).name, 'Sông thử');
  // A full store refuses the fifty-first river and says so.
  const full = await ws(() => {
    const w = window.SOLVANE.workshop(), code = SV.riverCode(SV.riverOfLevel(1));
    while (w.keep.list.length < SV.RIVER_MAX) w.keep.list.push({ code, at: 0 });
    w.set(SV.riverOfLevel(2), null);
    document.querySelector('[data-ws="save"]').click();
    return [w.keep.list.length, document.querySelector('#wsStatus').textContent];
  });
  assert.deepEqual(full, [50, 'Kho đã đủ 50 sông: xoá bớt một sông để lưu']);
  await ws(() => { const w = window.SOLVANE.workshop(); w.keep.list.length = 1; w.keep.write(); });
});

test('the test plays in a Web Worker and gives the table tools/balance gives headless', { timeout: 120000 }, async () => {
  await open();
  const code = await ws(() => SV.riverCode(SV.riverOfLevel(0)));
  // Every worker the page starts is noted, with its script and kind.
  await ws(() => {
    const Real = window.Worker;
    window.made = [];
    window.Worker = function (url, options) { window.made.push([String(url).replace(location.origin, ''), options && options.type]); return new Real(url, options); };
  });
  await page.click('[data-ws="test"]');
  await page.waitForFunction(() => document.querySelector('#wsTable').rows.length === 4, null, { timeout: 100000 });
  assert.deepEqual(await ws(() => window.made), [['/game/js/rules/balance.js', 'module']]);
  assert.equal(await ws(() => document.querySelector('#wsProgress').value), 1);
  const rows = await ws(() => window.SOLVANE.workshop().rows);
  const headless = JSON.parse(execFileSync('tools/balance', ['--river', code, '--seeds', '10', '--skills', '1,0.55,0.2',
    '--jobs', '2', '--format', 'json'], { cwd: ROOT, encoding: 'utf8' }));
  assert.deepEqual(rows, headless[0]);
  const shown = await ws(() => [...document.querySelectorAll('#wsTable tr')].map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(shown[0], ['Tay chơi', 'Thắng', 'Thời gian', 'Điểm']);
  assert.deepEqual(shown[1].slice(0, 2), ['Cao thủ', `${rows[0].wins}/10`]);
});

test('a river plays like a level and its result leads back to the workshop, the progress untouched', { timeout: 60000 }, async () => {
  await open();
  const record = await ws(() => JSON.stringify(window.SOLVANE.save()));
  await page.click('.wsBar [data-ws="play"]');
  assert.equal(await screen(), null);
  const g = await ws(() => { const s = window.SOLVANE.game; return [s.level.custom, s.level.speed, s.colors, s.state]; });
  assert.deepEqual(g.slice(0, 3), [true, 34, 4]);
  await ws(() => { const S = window.SOLVANE; S.game.score = 4200; S.game.state = 'won'; S.finish(); });
  assert.equal(await screen(), 'result');
  assert.equal(await page.textContent('#resMain'), 'Xưởng sông');
  assert.equal(await ws(() => JSON.stringify(window.SOLVANE.save())), record);
  await page.click('#resMain');
  assert.equal(await screen(), 'workshop');
  // Leaving a river from the pause screen also leads back to it, with the same river.
  const code = await ws(() => SV.riverCode(window.SOLVANE.workshop().river));
  await page.click('.wsBar [data-ws="play"]');
  await ws(() => { window.SOLVANE.game.state = 'play'; window.SOLVANE.pause(); });
  await page.click('[data-screen="pause"] [data-act="quit"]');
  assert.equal(await screen(), 'workshop');
  assert.equal(await ws(() => SV.riverCode(window.SOLVANE.workshop().river)), code);
  assert.equal(await ws(() => window.SOLVANE.game.level.custom), true);
});

test('under a policy of the page\'s own scripts, styles and workers the workshop runs its test unrefused', { timeout: 120000 }, async () => {
  const CSP = "default-src 'self'; script-src 'self'; worker-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'";
  const context = await session.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const strict = await context.newPage();
  const refused = [];
  await strict.route('**/game/index.html', async (route) => {
    const res = await route.fetch();
    await route.fulfill({ response: res, headers: { ...res.headers(), 'content-security-policy': CSP } });
  });
  await strict.addInitScript(() => {
    window.__refused = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__refused.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  strict.on('pageerror', (e) => refused.push(String(e)));
  await strict.goto(`${session.url}/game/index.html`);
  await strict.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
  await strict.click('[data-act="workshop"]');
  await strict.evaluate(() => window.SOLVANE.workshop().set(SV.riverOfLevel(0), null));
  await strict.click('[data-ws="test"]');
  await strict.waitForFunction(() => document.querySelector('#wsTable').rows.length === 4, null, { timeout: 100000 });
  assert.deepEqual([...refused, ...await strict.evaluate(() => window.__refused)], []);
  await context.close();
});
