// The page in the other shells it runs in: an app shell with a message handler that can
// schedule reminders (faked in the page before the game's scripts run), and plain web hosting
// with no shell at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, botWin, quickWin } from './lib.mjs';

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

// The solvane:stored event a shell fires with the outcome of a save.
const storedEvent = (page, detail) => page.evaluate((d) => window.dispatchEvent(new CustomEvent('solvane:stored', { detail: d })), detail);
const noticeText = (page) => page.evaluate(() => { const n = document.querySelector('#notice'); return n.hidden ? null : n.textContent; });
// Buttons showing under the notice: it takes no pointer, so a hit test on its points finds them.
const underNotice = (page) => page.evaluate(() => {
  const n = document.querySelector('#notice').getBoundingClientRect(), found = new Set();
  for (let x = n.left; x <= n.right; x += 4) {
    for (let y = n.top; y <= n.bottom; y += 4) {
      const b = document.elementFromPoint(x, y)?.closest('button');
      if (b) found.add(b.dataset.act || b.id);
    }
  }
  return [...found];
});

test('a failed save shows a notice naming its cause in the player\'s language until a save succeeds, and never covers a button', { timeout: 90000 }, async () => {
  for (const device of [{}, { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true }]) {
    const tab = await home.open(device, { init: appShell({}) });
    const { page } = tab;
    assert.equal(await noticeText(page), null);
    const causes = [
      // detail, Vietnamese notice
      [{ store: 'save', ok: false, cause: 'full' }, 'Chưa lưu được tiến độ: ổ đĩa đã hết chỗ trống.'],
      [{ store: 'save', ok: false, cause: 'readonly' }, 'Chưa lưu được tiến độ: thư mục lưu chỉ cho phép đọc.'],
      [{ store: 'save', ok: false, cause: 'other' }, 'Chưa lưu được tiến độ.'],
      [{ store: 'save', ok: false, cause: 'toString' }, 'Chưa lưu được tiến độ.'],
      [{ store: 'save', ok: false }, 'Chưa lưu được tiến độ.'],
    ];
    for (const [detail, text] of causes) {
      await storedEvent(page, detail);
      assert.equal(await noticeText(page), text, JSON.stringify(detail));
    }
    // Outcomes of other stores, and details that are no outcome, change nothing.
    for (const detail of [{ store: 'runs', ok: true }, { store: 'save' }, null, 'ok']) await storedEvent(page, detail);
    assert.equal(await noticeText(page), 'Chưa lưu được tiến độ.');

    // Over every screen, clear of its buttons; hidden in play, back on pause.
    await storedEvent(page, { store: 'save', ok: false, cause: 'full' });
    await quickWin(page, 0);
    for (const screen of ['result', 'menu', 'levels', 'settings', 'help']) {
      if (screen !== 'result') await page.evaluate((s) => window.SOLVANE.show(s), screen);
      assert.notEqual(await noticeText(page), null, screen);
      assert.deepEqual(await underNotice(page), [], `${screen}: buttons under the notice`);
    }
    await page.evaluate(() => window.SOLVANE.play(1));
    assert.equal(await noticeText(page), null, 'in play');
    await page.evaluate(() => window.SOLVANE.pause());
    assert.notEqual(await noticeText(page), null, 'on the pause screen');
    assert.deepEqual(await underNotice(page), [], 'pause: buttons under the notice');

    // The record stays in memory and the next store sends all of it again; the language
    // switch rewrites the notice; a success clears it.
    await page.evaluate(() => window.SOLVANE.show('settings'));
    await sent(page);
    await page.click('#langBtn');
    const again = await sent(page);
    assert.equal(JSON.parse(again[0].save).unlocked, 2);
    assert.equal(await noticeText(page), 'Progress not saved: there is no space left on the disk.');
    await storedEvent(page, { store: 'save', ok: true });
    assert.equal(await noticeText(page), null);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('unsaved')), false);
    await tab.end();
  }
});

test('without a shell a damaged stored text is kept aside, and a store that local storage refuses shows the notice', { timeout: 60000 }, async () => {
  const tab = await home.open({}, {
    init: (page) => page.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('solvane', '{"unlocked":5,"best":{"0":1');
        sessionStorage.setItem('seeded', '1');
      }
      // Set by the test: the name of the error local storage throws on every write.
      const real = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        const fail = sessionStorage.getItem('fail');
        if (this === localStorage && fail) throw new DOMException('refused', fail);
        return real.call(this, k, v);
      };
    }),
  });
  const { page } = tab;
  const stash = () => page.evaluate(() => ({ rec: localStorage.getItem('solvane'), damaged: localStorage.getItem('solvane-damaged') }));
  assert.deepEqual(await stash(), { rec: '{"unlocked":5,"best":{"0":1', damaged: '{"unlocked":5,"best":{"0":1' });
  assert.equal(await page.textContent('#continueBtn'), 'Chơi');

  const slide = async () => {
    await page.evaluate(() => window.SOLVANE.show('settings'));
    await page.focus('#music');
    await page.keyboard.press('ArrowLeft');
  };
  for (const [error, text] of [['QuotaExceededError', 'Chưa lưu được tiến độ: ổ đĩa đã hết chỗ trống.'], ['SecurityError', 'Chưa lưu được tiến độ.']]) {
    await page.evaluate((e) => sessionStorage.setItem('fail', e), error);
    await slide();
    assert.equal(await noticeText(page), text, error);
  }
  await page.evaluate(() => sessionStorage.removeItem('fail'));
  await slide();
  assert.equal(await noticeText(page), null);
  const after = await stash();
  assert.equal(JSON.parse(after.rec).music, 0.45);
  assert.equal(after.damaged, '{"unlocked":5,"best":{"0":1');
  // At the next visit the record is whole again and nothing more is kept aside.
  await tab.reload();
  assert.equal(await page.evaluate(() => Object.keys(localStorage).sort().join()), 'solvane,solvane-damaged');
  await tab.end();
});
