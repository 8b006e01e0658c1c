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
// A window of another size, once the page has laid itself out for it: points are found
// through the overlay's box, which follows the layout.
const resize = async (size) => {
  await page.setViewportSize(size);
  await page.waitForFunction(() => Math.abs(parseFloat(document.querySelector('#stage').style.width) - Math.min(innerWidth, innerHeight * 1280 / 720)) < 0.01);
};
// The workshop shown (from the menu if need be) on the river of `code`, or on level 0's.
const open = async (code) => ws((c) => {
  if (document.querySelector('[data-screen="workshop"]').hidden) {
    window.SOLVANE.show('menu');
    document.querySelector('[data-act="workshop"]').click();
  }
  window.SOLVANE.workshop().set(c ? SV.riverFromCode(c).river : SV.riverOfLevel(0), null);
}, code);

test('the menu opens the workshop on a new river that keeps every rule, ready to share', async () => {
  await page.click('[data-act="workshop"]');
  assert.equal(await screen(), 'workshop');
  assert.deepEqual(await river(), await ws(() => SV.blankRiver()));
  assert.equal(await page.textContent('#wsStatus'), 'Sông giữ đủ mọi luật');
  await page.click('[data-ws="panel"][data-v="share"]');
  assert.equal(await page.inputValue('#wsCode'), await ws(() => SV.riverCode(SV.blankRiver())));
  await page.click('[data-panel="share"] .x');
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
      await resize({ width, height });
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
    await resize(size);
  }
});

// Level 0's river (course 0, 13 points, boat at 640, 395) edited by each way a player edits.
const EDITS = {
  drag: async () => {
    const r = await river(), from = await at(...r.courses[0][3]), to = await at(r.courses[0][3][0] + 30, r.courses[0][3][1] + 25);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 12 });
    await page.mouse.up();
  },
  add: async () => {
    const r = await river(), [a, b] = [r.courses[0][1], r.courses[0][2]], p = await at((a[0] + b[0]) / 2, (a[1] + b[1]) / 2 + 4);
    await page.mouse.dblclick(p.x, p.y);
  },
  remove: async () => {
    const p = await at(...(await river()).courses[0][2]);
    await page.mouse.click(p.x, p.y, { button: 'right' });
  },
  boat: async () => {
    await page.click('[data-ws="boat"]');
    const p = await at(700, 420);
    await page.mouse.click(p.x, p.y);
  },
  night: async () => {
    await ws(() => {
      const box = document.querySelector('#wsNight');
      box.value = box.value === '2' ? '3' : '2';
      box.dispatchEvent(new Event('change'));
      box.blur();
    });
  },
  addCourse: () => page.click('[data-ws="addCourse"]'),
  newRiver: () => page.click('[data-ws="new"]'),
  fromLevel: async () => {
    await page.selectOption('#wsFrom', '5');
    await ws(() => document.activeElement.blur());
  },
  // A held arrow: its first press and four repeats.
  hold: async () => {
    await page.keyboard.press('Tab');
    for (let i = 0; i < 5; i++) await page.keyboard.down('ArrowDown');
    await page.keyboard.up('ArrowDown');
  },
  ctrlZ: () => page.keyboard.press('Control+z'),
  ctrlShiftZ: () => page.keyboard.press('Control+Shift+Z'),
  ctrlY: () => page.keyboard.press('Control+y'),
  undo: () => page.click('[data-ws="undo"]'),
  redo: () => page.click('[data-ws="redo"]'),
};

// Each case: the steps, and for each step which river it leaves: the one after that step
// (a new one), after an earlier step, or 0 for the river as opened.
const UNDO = [
  ['a drag of many pointer moves is one step', ['drag', 'ctrlZ', 'ctrlY'], [1, 0, 1]],
  ['keys undo and redo one step each, Ctrl+Shift+Z and Ctrl+Y alike', ['drag', 'add', 'ctrlZ', 'ctrlZ', 'ctrlShiftZ', 'ctrlY'], [1, 2, 1, 0, 1, 2]],
  ['an edit after an undo drops the steps to redo', ['drag', 'add', 'ctrlZ', 'boat', 'ctrlY', 'ctrlZ'], [1, 2, 1, 4, 4, 1]],
  ['the buttons undo and redo a removed point, a new course and an option', ['remove', 'addCourse', 'night', 'undo', 'undo', 'undo', 'redo'], [1, 2, 3, 2, 1, 0, 1]],
  ['a held arrow is one step', ['hold', 'ctrlZ', 'ctrlShiftZ'], [1, 0, 1]],
  ['with nothing to undo or redo the keys change nothing', ['ctrlZ', 'ctrlY', 'drag', 'ctrlY'], [0, 0, 3, 3]],
  ['a new river and a level\'s copy are undone like edits', ['drag', 'newRiver', 'ctrlZ', 'fromLevel', 'undo', 'ctrlY'], [1, 2, 1, 4, 1, 4]],
];

test('undo and redo step through the edits, by keys and by buttons', async () => {
  for (const [what, steps, want] of UNDO) {
    await open();
    await ws(() => document.activeElement && document.activeElement.blur());
    const states = [await river()];
    for (const [i, step] of steps.entries()) {
      await EDITS[step]();
      await page.waitForTimeout(20);
      const now = await river();
      states.push(now);
      assert.deepEqual(now, states[want[i]], `${what}: step ${i + 1} (${step})`);
      if (want[i] === i + 1) assert.notDeepEqual(now, states[i], `${what}: step ${i + 1} (${step}) changed nothing`);
    }
    // The form shows the river's own options.
    assert.equal(await page.inputValue('#wsNight'), String(states[states.length - 1].night), what);
  }
});

test('undo keeps the last 50 steps; a river opened from a code starts afresh', async () => {
  await open();
  await ws(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press('Tab');
  const states = [await river()];
  for (let i = 0; i < 55; i++) {
    await page.keyboard.press('Shift+ArrowRight');
    states.push(await river());
  }
  for (let i = 0; i < 60; i++) await page.keyboard.press('Control+z');
  assert.deepEqual(await river(), states[5]);
  assert.equal(await page.isDisabled('[data-ws="undo"]'), true);
  assert.equal(await page.isDisabled('[data-ws="redo"]'), false);
  for (let i = 0; i < 50; i++) await page.keyboard.press('Control+y');
  assert.deepEqual(await river(), states[55]);
  assert.equal(await page.isDisabled('[data-ws="redo"]'), true);
  // A river opened from a code starts with nothing to undo.
  const code = await ws(() => SV.riverCode(SV.riverOfLevel(9)));
  await page.click('[data-ws="panel"][data-v="share"]');
  await page.fill('#wsPaste', code);
  await page.click('[data-ws="openCode"]');
  await page.click('[data-panel="share"] .x');
  assert.equal(await page.isDisabled('[data-ws="undo"]'), true);
  await page.keyboard.press('Control+z');
  assert.deepEqual(await river(), await ws(() => SV.riverOfLevel(9)));
});

test('Ctrl+Z while typing a name is the field\'s own, never the river\'s', async () => {
  await open();
  await page.click('[data-ws="panel"][data-v="options"]');
  await page.fill('#wsName', 'Sông nhỏ');
  await page.press('#wsName', 'Tab');
  assert.equal((await river()).name, 'Sông nhỏ');
  await page.fill('#wsName', 'Sông nhỏ bé');
  await page.keyboard.press('Control+z');
  assert.equal((await river()).name, 'Sông nhỏ');
  assert.equal(await page.isDisabled('[data-ws="redo"]'), true);
  await page.click('[data-panel="options"] .x');
  await page.keyboard.press('Control+z');
  assert.equal((await river()).name, '');
});

// Rivers whose broken rules lie at the foot of the board, under where the footer starts.
const LOW = [
  ['a bend out past the bottom left', [[9, 200, 760]]],
  ['a bend out past the bottom right', [[7, 1000, 770]]],
  ['bends out past both bottom corners', [[9, 200, 760], [7, 1000, 770]]],
];

test('no bar, footer or label covers a rule\'s ring, in both text sizes, wide and on a phone', async () => {
  const size = page.viewportSize();
  try {
    for (const [width, height] of [[1280, 720], [700, 390]]) {
      await resize({ width, height });
      for (const text of ['normal', 'large']) {
        await ws((t) => document.querySelector(`[data-act="choose"][data-v="text:${t}"]`).click(), text);
        for (const [what, bends] of LOW) {
          await open();
          const got = await ws((b) => {
            const r = SV.riverOfLevel(0), w = window.SOLVANE.workshop();
            for (const [i, x, y] of b) r.courses[0][i] = [x, y];
            w.set(r, null);
            const box = (sel) => w.boxOf(document.querySelector(sel));
            return { placed: w.placed, broken: w.broken.map((m) => m.at), foot: box('.wsFoot'), bar: box('.wsBar'), status: box('#wsStatus') };
          }, bends);
          const where = `${what}, ${text} text, ${width} × ${height}`;
          const meets = (a, b) => a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1];
          const rings = got.placed.rings.map(([x, y]) => [x - 27, y - 27, x + 27, y + 27]);
          assert.equal(rings.length, got.broken.length, where);
          assert.ok(got.broken.some(([, y]) => y >= 700), `${where}: a ring at the foot`);
          for (const [i, r] of rings.entries()) {
            assert.ok(!meets(r, got.foot) && !meets(r, got.status), `${where}: the footer covers ring ${i}`);
            assert.ok(!meets(r, got.bar), `${where}: the toolbar covers ring ${i}`);
            assert.ok(r[0] >= 0 && r[2] <= 1280 && r[1] >= 0 && r[3] <= 720, `${where}: ring ${i} not wholly on the board`);
          }
          for (const [i, l] of got.placed.labels.entries()) {
            assert.ok(!rings.some((r) => meets(r, l)), `${where}: label ${i} covers a ring`);
            assert.ok(!meets(l, got.foot), `${where}: the footer covers label ${i}`);
            assert.ok(l[0] >= 0 && l[2] <= 1280 && l[3] <= 720, `${where}: label ${i} off the board`);
          }
        }
      }
    }
  } finally {
    await ws(() => document.querySelector('[data-act="choose"][data-v="text:normal"]').click());
    await resize(size);
  }
});

test('an open panel starts below the toolbar and ends on the screen, however many rows the toolbar wraps to', async () => {
  const size = page.viewportSize();
  try {
    for (const [width, height, text] of [[1280, 720, 'normal'], [1280, 720, 'large'], [700, 390, 'large']]) {
      await resize({ width, height });
      await ws((t) => document.querySelector(`[data-act="choose"][data-v="text:${t}"]`).click(), text);
      await open();
      for (const panel of ['options', 'share', 'list']) {
        await page.click(`[data-ws="panel"][data-v="${panel}"]`);
        const [bar, box, screen] = await ws(() => ['.wsBar', '.wsPanel:not([hidden])', '[data-screen="workshop"]']
          .map((sel) => { const r = document.querySelector(sel).getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }));
        const where = `${panel}, ${text} text, ${width} × ${height}`;
        assert.ok(box[1] >= bar[3], `${where}: the panel starts at ${box[1]}, above the toolbar's foot at ${bar[3]}`);
        assert.ok(box[3] <= screen[3] + 0.5, `${where}: the panel ends at ${box[3]}, past the screen at ${screen[3]}`);
        await page.click(`[data-panel="${panel}"] .x`);
      }
    }
  } finally {
    await ws(() => document.querySelector('[data-act="choose"][data-v="text:normal"]').click());
    await resize(size);
  }
});

test('an open panel stands aside from a ring under it, and its labels stay off it', async () => {
  await open();
  for (const panel of ['options', 'share']) {
    await page.click(`[data-ws="panel"][data-v="${panel}"]`);
    // The boat moved onto the course's right-hand bend, under where the panels stand.
    const got = await ws(() => {
      const r = SV.riverOfLevel(0), w = window.SOLVANE.workshop();
      r.boat = [1130, 240];
      w.river = r;
      w.rebuild();
      const el = document.querySelector('.wsPanel:not([hidden])');
      return { rings: w.placed.rings, labels: w.placed.labels, box: w.boxOf(el), left: el.classList.contains('left') };
    });
    const meets = (a, b) => a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1];
    assert.ok(got.rings.some(([x]) => x > 1000), `${panel}: a ring on the right`);
    assert.equal(got.left, true, panel);
    for (const [x, y] of got.rings) assert.ok(!meets([x - 27, y - 27, x + 27, y + 27], got.box), `${panel}: the panel covers a ring at ${x}, ${y}`);
    for (const l of got.labels) assert.ok(!meets(l, got.box), `${panel}: the panel covers a label`);
    await page.click(`[data-panel="${panel}"] .x`);
  }
});

test('a pasted code opens its river; a bad one says why and leaves the river as it was', async () => {
  await open();
  await page.click('[data-ws="panel"][data-v="share"]');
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

test('a test whose worker cannot start says so in words and lets the worker go', { timeout: 60000 }, async () => {
  await open();
  const worker = '**/game/js/rules/balance.js';
  // The page's own modules are loaded already: only the worker's fetch is refused.
  await page.route(worker, (r) => r.abort());
  try {
    await page.click('[data-ws="test"]');
    await page.waitForFunction(() => document.querySelector('#wsProgressText').textContent === 'Không thử được sông này.', null, { timeout: 20000 });
    assert.equal(await ws(() => window.SOLVANE.workshop().worker), null);
  } finally {
    await page.unroute(worker);
  }
  await page.click('[data-panel="test"] .x');
});

test('Escape leaves the workshop as its Back button does, stopping a test under way', { timeout: 60000 }, async () => {
  for (const leave of [() => page.keyboard.press('Escape'), () => page.click('.wsBar [data-ws="back"]')]) {
    await open();
    await page.click('[data-ws="test"]');
    assert.notEqual(await ws(() => window.SOLVANE.workshop().worker), null);
    await leave();
    assert.equal(await screen(), 'menu');
    assert.equal(await ws(() => window.SOLVANE.workshop().worker), null);
  }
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
