// The page in the other shells it runs in: an app shell with a message handler that can
// schedule reminders (faked in the page before the game's scripts run), and plain web hosting
// with no shell at all. Also the result cases that need no launcher: endless mode and the last level.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, waitScreen, screenOf, botWin } from './lib.mjs';

const home = setup();

// An app shell: records every message; `globals` are set before the scripts run.
const appShell = (globals) => async (page) => {
  await page.addInitScript((g) => {
    window.__sent = [];
    window.webkit = { messageHandlers: { solvane: { postMessage: (m) => window.__sent.push(JSON.parse(JSON.stringify(m))) } } };
    Object.assign(window, g);
  }, globals);
};
const sent = (page) => page.evaluate(() => window.__sent.splice(0));

// A won result without playing the level out.
const quickWin = (page, index = 0) => page.evaluate((i) => {
  const S = window.SOLVANE;
  S.play(i);
  S.game.score = 2000;
  S.game.state = 'won';
  S.finish();
}, index);

test('an app shell that can remind is asked after wins, at most three times, and hears every answer', { timeout: 90000 }, async () => {
  const tab = await home.open({ viewport: { width: 1280, height: 720 }, isMobile: true, hasTouch: true }, { init: appShell({ SOLVANE_REMIND: 1 }) });
  const { page } = tab;
  assert.deepEqual(await sent(page), [{ remind: [] }]);
  assert.equal(await page.isVisible('#fullBtn'), false);

  // A real win: haptics for its pops and for the win, then the result stores and re-sends the list.
  await page.evaluate(() => window.SOLVANE.play(0));
  await botWin(page, { onRetry: () => sent(page) });
  const messages = await sent(page);
  const kinds = messages.map((m) => Object.keys(m)[0]);
  assert.ok(messages.some((m) => m.haptic === 'pop'));
  assert.deepEqual(messages.filter((m) => m.haptic === 'won' || m.haptic === 'lost'), [{ haptic: 'won' }]);
  assert.ok(messages.every((m) => !('haptic' in m) || ['pop', 'blast', 'won'].includes(m.haptic)));
  assert.deepEqual(kinds.slice(-2), ['save', 'remind']);
  assert.equal(JSON.parse(messages.at(-2).save).asked, 1);
  assert.deepEqual(messages.at(-1), { remind: [] });
  assert.equal(await page.isVisible('#ask'), true);
  assert.equal(await page.textContent('#askText'), 'Nhắc bạn khi dòng sông cần cứu nhé?');

  await page.click('#askBtns [data-act="remind"]');
  assert.deepEqual(await sent(page), [{ remindAsk: true }]);
  await page.evaluate(() => window.SOLVANE.reminded(true));
  const on = await sent(page);
  assert.equal(JSON.parse(on[0].save).remind, true);
  assert.deepEqual(on[1].remind.map((e) => e.days), [1, 3, 7]);
  assert.equal(on[1].remind[1].text, 'Màn 2, Sông Chảy, vẫn đang chờ bạn.');
  assert.equal(await page.textContent('#askText'), 'Đã bật. Bạn tắt được trong Cài đặt.');
  assert.equal(await page.isVisible('#askBtns'), false);

  // Answered: never asked again.
  await quickWin(page, 1);
  assert.equal(await page.isVisible('#ask'), false);

  // The settings button turns reminders off at once; texts follow the language.
  await page.evaluate(() => window.SOLVANE.show('settings'));
  assert.equal(await page.textContent('#remindBtn'), 'Nhắc chơi: bật');
  await sent(page);
  await page.click('#remindBtn');
  assert.deepEqual((await sent(page)).map((m) => m.remind || Object.keys(m)[0]), ['save', []]);
  assert.equal(await page.textContent('#remindBtn'), 'Nhắc chơi: tắt');
  await page.evaluate(() => window.SOLVANE.reminded(true));
  await sent(page);
  await page.click('#langBtn');
  const english = await sent(page);
  assert.equal(english[1].remind[0].text, 'The lanterns are drifting into the whirlpool again. Come save the river!');
  assert.equal(await page.textContent('#remindBtn'), await page.evaluate(() => window.SV.EN['Nhắc chơi: bật']));
  assert.equal(await page.isVisible('#privacyBtn'), true);
  await page.click('#privacyBtn');
  assert.equal(await page.isVisible('[data-screen="settings"] [data-act="full"]'), false);
  await page.keyboard.press('f');
  assert.deepEqual(await sent(page), [{ privacy: true }, { fullscreen: true }]);
  await tab.end();
});

test('the reminder question shows after at most three wins, and "Không cần" ends it', { timeout: 60000 }, async () => {
  const tab = await home.open({}, { init: appShell({ SOLVANE_REMIND: true }) });
  const { page } = tab;
  const asked = [];
  for (let k = 0; k < 4; k++) {
    await quickWin(page, k);
    asked.push(await page.isVisible('#ask'));
  }
  assert.deepEqual(asked, [true, true, true, false]);

  const fresh = await home.open({}, { init: appShell({ SOLVANE_REMIND: true }) });
  await quickWin(fresh.page, 0);
  await sent(fresh.page);
  await fresh.page.click('#askBtns [data-act="remindNo"]');
  const no = await sent(fresh.page);
  assert.equal(JSON.parse(no[0].save).remind, false);
  assert.deepEqual(no[1], { remind: [] });
  assert.equal(await fresh.page.isVisible('#ask'), false);
  await quickWin(fresh.page, 1);
  assert.equal(await fresh.page.isVisible('#ask'), false);
  // No haptics off a touch device, and the maker button asks the shell.
  await fresh.page.evaluate(() => window.SOLVANE.show('menu'));
  await sent(fresh.page);
  await fresh.page.click('.maker');
  assert.deepEqual(await sent(fresh.page), [{ site: true }]);
  await tab.end();
  await fresh.end();
});

test('on a small landscape phone a result panel taller than the window starts at its title and scrolls to its last button', { timeout: 60000 }, async () => {
  const tab = await home.open({ viewport: { width: 740, height: 360 }, isMobile: true, hasTouch: true }, { init: appShell({ SOLVANE_REMIND: true }) });
  const { page } = tab;
  await quickWin(page, 0);
  const box = await page.evaluate(() => {
    const panel = document.querySelector('[data-screen="result"]');
    return { top: panel.querySelector('h2').getBoundingClientRect().top, scroll: panel.scrollHeight, height: panel.clientHeight };
  });
  assert.ok(box.scroll > box.height, 'the reminder question makes the panel taller than the window');
  assert.ok(box.top >= 0, `the title starts inside the window (top ${box.top})`);
  await page.evaluate(() => { const panel = document.querySelector('[data-screen="result"]'); panel.scrollTop = panel.scrollHeight; });
  const last = await page.evaluate(() => [...document.querySelectorAll('[data-screen="result"] button')].filter((b) => b.offsetParent).at(-1).getBoundingClientRect().bottom);
  assert.ok(last <= 360, `the last button can be scrolled into view (bottom ${last})`);
  await tab.end();
});

test('without a shell the page keeps progress in local storage and opens the maker\'s site without a way back', { timeout: 60000 }, async () => {
  const tab = await home.open({}, {
    init: (page) => page.addInitScript(() => {
      window.SOLVANE_REMIND = true; // no handler: no reminders all the same
      window.__opened = [];
      window.open = (...a) => { window.__opened.push(a); return null; };
    }),
  });
  const { page } = tab;
  assert.equal(await page.isVisible('#fullBtn'), true);
  await page.click('.maker');
  assert.deepEqual(await page.evaluate(() => window.__opened), [['https://solvane.example/', '_blank', 'noopener']]);
  await quickWin(page, 0);
  assert.equal(await page.isVisible('#ask'), false);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('solvane')));
  assert.equal(stored.unlocked, 2);
  await page.evaluate(() => window.SOLVANE.show('settings'));
  assert.equal(await page.isVisible('#remindBtn'), false);
  assert.equal(await page.isVisible('#privacyBtn'), false);

  // The stored record comes back at the next visit; an empty shell global does not hide it.
  await tab.reload();
  assert.equal(await page.textContent('#continueBtn'), 'Chơi tiếp màn 2');
  await tab.end();
});

test('endless mode keeps one life and a record; after the last level the grid opens over an attract game', { timeout: 90000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await page.click('[data-screen="menu"] [data-act="endless"]');
  const g = await page.evaluate(() => ({ endless: window.SOLVANE.game.endless, target: window.SOLVANE.game.target, index: window.SOLVANE.game.level.index }));
  assert.deepEqual([g.endless, g.target], [true, 1800]);
  assert.ok(g.index >= 0 && g.index < 10, 'a level of the first night');
  assert.equal(await page.isVisible('#river'), false);
  await page.evaluate(() => window.__ff(24, null));
  await waitScreen(page, 'result', 60000);
  assert.equal(await page.textContent('#resTitle'), 'Đèn đã trôi hết');
  assert.equal(await page.textContent('#resText'), 'Bạn trụ được tới con nước thứ 1.');
  assert.deepEqual(await page.$$eval('#resStats dt', (d) => d.map((e) => e.textContent)), ['Điểm', 'Kỷ lục', 'Đèn đã nổ', 'Dây chuyền dài nhất']);
  assert.equal(await page.textContent('#resMain'), 'Chơi lại');

  // A better score is a record; the same score again is not.
  const over = (score) => page.evaluate((s) => {
    const S = window.SOLVANE;
    S.play(3, true);
    S.game.score = s;
    S.game.state = 'lost';
    S.finish();
    return document.querySelector('#resTitle').textContent;
  }, score);
  assert.equal(await over(900), 'Kỷ lục mới');
  assert.equal(await over(900), 'Đèn đã trôi hết');
  assert.equal(await page.evaluate(() => [window.SOLVANE.save().endless, window.SOLVANE.save().high].join()), '900,0');

  // The first win of a night's last level opens the next night; a second win says nothing.
  await page.evaluate(() => { window.SOLVANE.save().unlocked = 40; });
  await quickWin(page, 9);
  assert.equal(await page.textContent('#resText'), 'Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.');
  await quickWin(page, 9);
  assert.equal(await page.textContent('#resText'), '');
  await quickWin(page, 39);
  assert.equal(await page.textContent('#resTitle'), 'Sông đã yên');
  assert.equal(await page.textContent('#resMain'), 'Chọn màn khác');
  await page.click('#resMain');
  assert.equal(await screenOf(page), 'levels');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.start), 0.55);
  assert.equal(await page.getAttribute('.tabs [data-v="0"]', 'aria-selected'), 'true');
  await tab.end();
});

test('a lost attract game gives way to a new one only once its drain has emptied the river', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const old = await page.evaluate(() => new Promise((resolve) => {
    const S = window.SOLVANE;
    const g = S.game;
    window.__ff(24, null);
    const seen = [];
    const look = () => {
      if (S.game !== g) {
        resolve({ seen, state: g.state, left: g.chains.reduce((n, c) => n + c.balls.length, 0), start: S.game.level.start, screen: window.__screen() });
        return;
      }
      if (g.state === 'lost') seen.push(g.chains.reduce((n, c) => n + c.balls.length, 0));
      requestAnimationFrame(look);
    };
    look();
  }));
  assert.equal(old.state, 'lost');
  assert.equal(old.left, 0);
  assert.ok(old.seen.some((n) => n > 0), 'the drain was seen running');
  assert.equal(old.start, 0.55);
  assert.equal(old.screen, 'menu');
  await tab.end();
});

test('a stalled frame of 200 ms advances the rules by at most 0.05 s', { timeout: 30000 }, async () => {
  const tab = await home.open();
  const gained = await tab.page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => {
      const t0 = window.SOLVANE.game.time;
      const until = performance.now() + 200;
      while (performance.now() < until) { /* stall the page */ }
      // At most one ordinary frame before the stall's frame, then the capped one.
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(window.SOLVANE.game.time - t0)));
    });
  }));
  assert.ok(gained < 0.1, `rules advanced ${gained} s`);
  await tab.close();
});

test('a machine drawing 27 frames a second lowers the quality rung by rung to the floor, never on the menu', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const width = () => page.evaluate(() => Math.round(window.SOLVANE.view.k * 1280));
  // Every frame takes 37 ms. (Climbing back is the quality step's own test: this machine's
  // frame rate without the load is not the test's to know.)
  await page.evaluate(() => {
    const slow = () => { const until = performance.now() + 37; while (performance.now() < until) { /* busy */ } requestAnimationFrame(slow); };
    requestAnimationFrame(slow);
  });
  const full = await width();
  assert.equal(full, 1280);
  await page.waitForTimeout(2500);
  assert.equal(await width(), full, 'no drop on the menu');
  await page.evaluate(() => {
    window.__widths = [];
    window.__looks = [];
    setInterval(() => {
      const v = window.SOLVANE.view, w = Math.round(v.k * 1280);
      if (window.__widths.at(-1) !== w) { window.__widths.push(w); window.__looks.push([v.light.fine, v.weather.share]); }
    }, 50);
    window.SOLVANE.play(0);
  });
  await page.waitForFunction(() => window.__widths.at(-1) === 768, null, { timeout: 40000 });
  await page.waitForTimeout(2500);
  // 1280 times 0.85, 0.72, then the floor of 0.6, the light maps and the rain thinning with them.
  assert.deepEqual(await page.evaluate(() => window.__widths), [1280, 1088, 922, 768]);
  assert.deepEqual(await page.evaluate(() => window.__looks), [[1 / 8, 1], [1 / 8, 0.8], [1 / 16, 0.65], [1 / 16, 0.5]]);
  await tab.end();
});
