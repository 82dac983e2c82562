// The interface's frame in headless Chromium against the real backend in pellix-testhost: it starts
// under the policy, every page is reachable, a failing command shows its family, the close guard
// holds the window while a preparation runs and lets it close after, and both languages hold.
import assert from 'node:assert/strict';
import { readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { decodePng } from '../scripts/png.mjs';
import { centreHalfwayThroughGlide, invoke, launchBrowser, openApp, startMirror, startTestHost, waitFor } from './harness.mjs';

const PAGES = [
  ['home', /^Good (morning|afternoon|evening|night)$/],
  ['discover', /^Discover$/],
  ['library', /^Library$/],
  ['downloads', /^Downloads$/],
  ['screenshots', /^Screenshots$/],
  ['activity', /^Activity$/],
];

describe('the interface frame', () => {
  let mirror;
  let host;
  let browser;
  before(async () => {
    mirror = await startMirror();
    host = await startTestHost({ args: mirror.hostArgs });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mirror?.stop();
  });

  test('starts under the policy and reaches every page and the Settings window', async () => {
    const { page, consoleLines } = await openApp(browser, host);
    assert.ok(consoleLines.includes('pellix-page: shown'), consoleLines.join('\n'));
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.locator('.startup-splash').count(), 0);
    for (const [name, heading] of PAGES) {
      await page.click(`[data-nav="${name}"]`);
      await page.waitForSelector(`.page-area [data-page="${name}"]`);
      assert.match(await page.textContent('.topbar h1'), heading, name);
      assert.equal(await page.getAttribute(`[data-nav="${name}"]`, 'aria-current'), 'page');
    }
    await page.click('[data-nav="settings"]');
    await page.waitForSelector('dialog.settings-window[open]');
    assert.equal(await page.getAttribute('[data-nav="settings"]', 'aria-current'), 'page');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.settings-window', { state: 'detached' });
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
    await page.close();
  });

  // The active page's capsule glides from the old button to the new one, drawn once.
  test("the sidebar's capsule glides from the old page's button to the new one", async () => {
    const { page } = await openApp(browser, host);
    await page.click('[data-nav="home"]');
    await new Promise((r) => setTimeout(r, 400));
    const centre = (selector) =>
      page.evaluate((s) => {
        const b = document.querySelector(s).getBoundingClientRect();
        return (b.top + b.bottom) / 2;
      }, selector);
    const from = await centre('[data-nav="home"]');
    const to = await centre('[data-nav="screenshots"]');
    // Halfway through the glide the capsule stands between the two buttons, and it ends on the new one.
    const halfway = await centreHalfwayThroughGlide(page, '.nav-capsule', '[data-nav="screenshots"]');
    assert.ok(halfway && halfway.y > from + 8 && halfway.y < to - 8, `halfway between ${from} and ${to}: ${JSON.stringify(halfway)}`);
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(await page.locator('.nav-capsule').count(), 1);
    assert.ok(Math.abs((await centre('.nav-capsule')) - to) < 1, 'ends on the new button');
    // It follows its button when the sidebar changes: icons only in a small window, and back.
    const size = page.viewportSize();
    for (const [width, height] of [[760, 540], [size.width, size.height]]) {
      await page.setViewportSize({ width, height });
      await new Promise((r) => setTimeout(r, 600));
      const box = (selector) =>
        page.evaluate((s) => {
          const b = document.querySelector(s).getBoundingClientRect();
          return [b.top, b.left, b.width, b.height].map(Math.round);
        }, selector);
      assert.deepEqual(await box('.nav-capsule'), await box('[data-nav="screenshots"]'), `${width}×${height}`);
    }
    // With reduced motion it stands on the new button at once.
    await page.evaluate(() => document.documentElement.setAttribute('data-motion', 'reduced'));
    await page.click('[data-nav="home"]');
    assert.ok(Math.abs((await centre('.nav-capsule')) - from) < 1);
    await page.close();
  });

  test('switches to Russian at once, everywhere, and starts in it again', async () => {
    // No stored choice on the first load: the browser's English language decides.
    const { page } = await openApp(browser, host, () => {
      if (sessionStorage.getItem('pellix-test-started')) return;
      sessionStorage.setItem('pellix-test-started', '1');
      localStorage.removeItem('pellix-language');
    });
    assert.equal(await page.textContent('.language-code'), 'EN');
    await page.click('.language-button');
    await page.waitForSelector('dialog.settings-window[open]');
    await page.click('.language-choice [role="radio"]:has-text("Русский")');
    assert.equal(await page.getAttribute('.language-choice [role="radio"]:has-text("Русский")', 'aria-checked'), 'true');
    assert.equal(await page.textContent('dialog.settings-window h3'), 'Настройки');
    assert.equal(await page.textContent('[data-nav="home"] .nav-label'), 'Главная');
    assert.equal(await page.textContent('.language-code'), 'RU');
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
    assert.equal(await page.evaluate(() => localStorage.getItem('pellix-language')), 'ru');
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
    assert.match(await page.textContent('.topbar h1'), /^(Доброе утро|Добрый день|Добрый вечер|Доброй ночи)$/);
    assert.equal(await page.getAttribute('.window-close', 'aria-label'), 'Закрыть окно');
    await page.evaluate(() => localStorage.setItem('pellix-language', 'en'));
    await page.close();
  });

  test('a launch the backend refuses shows its family, in the player\'s words', async () => {
    const made = await invoke(host, 'create_instance', { name: 'Survival', minecraft: '1.21.1', loader: 'vanilla', loaderVersion: null });
    assert.equal(made.ok?.status, 'ready', JSON.stringify(made));
    state.instance = made.ok.id;
    const { page } = await openApp(browser, host);
    await page.click('[data-nav="library"]');
    const play = page.locator(`[data-instance-id="${state.instance}"] .instance-play`);
    await play.click();
    // No account is chosen: the backend's account_required is the auth family, and its fixed
    // wording says why and what to do.
    await page.waitForSelector('dialog.problem-dialog[open]');
    assert.equal(await page.textContent('dialog.problem-dialog h3'), 'Could not sign in');
    assert.equal(await page.textContent('.problem-dialog .error-message'), 'Select an account before playing');
    assert.equal(await page.textContent('.problem-dialog .error-hint'), 'Choose or add an account in the account menu.');
    assert.match(await page.textContent('.problem-dialog .error-subject'), /Survival/);
    await page.click('.problem-dialog .error-details summary');
    assert.equal(await page.locator('.problem-dialog .primary-button:has-text("Retry")').count(), 0);
    await page.click('.problem-dialog .dialog-actions .quiet-button:has-text("Close")');
    await page.waitForSelector('dialog.problem-dialog', { state: 'detached' });
    await page.close();
  });

  // The action row stays in view below the body; over a wallpaper in light mode it must show the
  // dialog's own surface, not a second, lighter coat of it.
  test("the problem dialog's action row is the colour of its body, light and dark", async () => {
    for (const mode of ['light', 'dark']) {
      const { page } = await openApp(
        browser,
        host,
        `localStorage.setItem('pellix-mode', '${mode}'); localStorage.setItem('pellix-visual', '{"backgroundSource":"pellix"}')`,
      );
      for (const [width, height] of [[1280, 800], [760, 540]]) {
        await page.setViewportSize({ width, height });
        await page.click('[data-nav="library"]');
        await page.click(`[data-instance-id="${state.instance}"] .instance-play`);
        await page.waitForSelector('dialog.problem-dialog[open]');
        await new Promise((r) => setTimeout(r, 700));
        // A point of the row left of its buttons, and one of the body just above the row.
        const spots = await page.evaluate(() => {
          const dialog = document.querySelector('dialog.problem-dialog');
          const row = [...dialog.querySelectorAll('.dialog-actions')].at(-1).getBoundingClientRect();
          const x = Math.round(dialog.getBoundingClientRect().left + 30);
          return { row: [x, Math.round((row.top + row.bottom) / 2)], body: [x, Math.round(row.top - 8)] };
        });
        const shot = decodePng(await page.screenshot());
        const colour = ([x, y]) => [...shot.rgba.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3)];
        const [row, body] = [colour(spots.row), colour(spots.body)];
        assert.ok(row.every((v, i) => Math.abs(v - body[i]) <= 4), `${mode} ${width}×${height}: the row ${row}, the body ${body}`);
        await page.keyboard.press('Escape');
        await page.waitForSelector('dialog.problem-dialog', { state: 'detached' });
      }
      // The later tests start from the stored defaults again.
      await page.evaluate(() => ['pellix-mode', 'pellix-visual'].forEach((key) => localStorage.removeItem(key)));
      await page.close();
    }
  });

  test('closing while a preparation runs shows the operation; closing works once it ends', async () => {
    const { page } = await openApp(browser, host);
    // One asset is gone from the cache and the mirror holds it, so the preparation waits there.
    const objects = join(host.data, 'cache/assets/objects');
    const bucket = readdirSync(objects).sort()[0];
    const [object] = readdirSync(join(objects, bucket));
    rmSync(join(objects, bucket, object));
    const path = `/${bucket}/${object}`;
    mirror.hold(path);
    let preparing;
    try {
      preparing = invoke(host, 'prepare_instance', { id: state.instance, repair: false });
      await mirror.arrived(path);
      await page.click('.window-close');
      await page.waitForSelector('dialog.problem-dialog[open] .error-active-operations .activity-task');
      assert.equal(await page.textContent('dialog.problem-dialog h3'), 'Pellix is still working');
      assert.match(await page.textContent('.error-active-operations .activity-task-title'), /Survival/);
      assert.equal(await page.locator('.error-active-operations .activity-cancel').isEnabled(), true);
      assert.equal((await invoke(host, 'window:is_visible')).ok, true);
    } finally {
      mirror.release(path);
    }
    assert.equal((await preparing).ok?.status, 'ready');
    // The finished operation leaves the dialog's list.
    await page.waitForSelector('.error-active-operations', { state: 'detached' });
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.problem-dialog', { state: 'detached' });
    await page.click('.window-close');
    await waitFor(async () => (await invoke(host, 'window:is_visible')).ok === false, 'the window to close');
    assert.equal(await page.locator('dialog.problem-dialog').count(), 0);
    await page.close();
  });
});

const state = {};
