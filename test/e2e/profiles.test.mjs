// Two windows of the game in two browser profiles on one launcher (no broadcast channel
// between them): each write names the revision of the record it replaces, so the older
// window's write is refused, never written over the newer record, and that window says so
// in the player's language and loads the newest record when asked. And a damaged record
// beside a sound backup: the launcher restores it and the page tells the player.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { dataDir, readSave, setup, startLauncher, started, waitFor, waitScreen, screenOf } from './lib.mjs';

const dir = dataDir('{"unlocked":4}');
const home = setup(dir);

// The settings screen's music slider moved to `value`: the page stores the record.
const music = (page, value) => page.evaluate((v) => {
  window.SOLVANE.show('settings');
  const slider = document.querySelector('#music');
  slider.value = String(v);
  slider.dispatchEvent(new Event('input', { bubbles: true }));
}, value);

for (const locale of ['vi-VN', 'en-US']) {
  test(`an older window in another profile never writes over the newer record and says so (${locale})`, { timeout: 90000 }, async () => {
    const a = await home.open({ locale });
    const b = await home.open({ locale });
    assert.notEqual(a.context, b.context, 'two profiles');
    await music(b.page, 0.25);
    await waitFor(() => readSave(dir)?.music === 0.25, { what: 'the newer window\'s record in save.json' });
    await music(a.page, 0.75);
    await waitScreen(a.page, 'elsewhere', 10000);
    const said = await a.page.evaluate(() => ({
      why: document.querySelector('#staleText').hidden ? null : document.querySelector('#staleText').textContent,
      lang: document.documentElement.lang,
    }));
    assert.equal(said.why, locale === 'en-US'
      ? 'The other window saved first, so this window\'s last change was not saved.'
      : 'Cửa sổ kia đã lưu trước, nên thay đổi cuối ở cửa sổ này chưa được lưu.');
    await a.page.waitForTimeout(300);
    assert.equal(readSave(dir).music, 0.25, 'the newer record stays');
    // The held window writes nothing more, whatever the player does there.
    await music(a.page, 0.5);
    await a.page.waitForTimeout(300);
    assert.equal(readSave(dir).music, 0.25);
    // Its button loads the page again, with the newest record, and it plays and writes on.
    await Promise.all([a.page.waitForEvent('load'), a.page.click('[data-screen="elsewhere"] [data-act="here"]')]);
    await started(a.page);
    assert.equal(await a.page.evaluate(() => window.SOLVANE.save().music), 0.25);
    assert.notEqual(await screenOf(a.page), 'elsewhere');
    await music(a.page, 0.5);
    await waitFor(() => readSave(dir)?.music === 0.5, { what: 'the reloaded window\'s write' });
    assert.equal(readSave(dir).unlocked, 4, 'the progress was never lost');
    await a.close();
    await b.close();
  });
}

test('a damaged record beside a sound backup is restored and the player is told; with none, told it starts afresh', { timeout: 90000 }, async () => {
  await home.launcher.stop();
  const cases = [
    // [save.json.bak, what the record is after, the notice]
    ['{"unlocked":5}', 5, 'Tiến độ bị hỏng nên đã được lấy lại từ bản sao lưu.'],
    [null, 1, 'Tiến độ bị hỏng và không có bản sao lưu dùng được, nên bắt đầu lại từ đầu; tệp hỏng được cất riêng trong thư mục dữ liệu.'],
  ];
  for (const [backup, unlocked, notice] of cases) {
    const fresh = dataDir('{"unlocked":5,"be');
    if (backup) writeFileSync(path.join(fresh, 'save.json.bak'), backup);
    home.launcher = await startLauncher(fresh);
    const tab = await home.open();
    assert.equal(await tab.page.evaluate(() => window.SOLVANE.save().unlocked), unlocked);
    await tab.page.waitForFunction(() => !document.querySelector('#note').hidden, null, { timeout: 5000 });
    assert.equal(await tab.page.evaluate(() => document.querySelector('#note').textContent), notice);
    assert.equal(readdirSync(fresh).filter((n) => n.startsWith('save.json.damaged-')).length, 1, 'the damaged file is kept aside');
    // Told once: the next load says nothing.
    await tab.reload();
    await tab.page.waitForTimeout(300);
    assert.equal(await tab.page.evaluate(() => document.querySelector('#note').hidden), true);
    // Two ordinary writes leave the restored record in the backup, never an empty one.
    await music(tab.page, 0.25);
    await waitFor(() => readSave(fresh)?.music === 0.25, { what: 'the first write' });
    await music(tab.page, 0.5);
    await waitFor(() => readSave(fresh)?.music === 0.5, { what: 'the second write' });
    await tab.end();
    await home.launcher.stop();
    home.launcher = null;
  }
});
