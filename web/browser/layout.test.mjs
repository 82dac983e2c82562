// What a new user sees at the smallest and a common window size, measured in headless Chromium
// against pellix-testhost: nothing the user needs is cut (the New instance dialog's actions, the
// sidebar's buttons, the account button's text), Discover's pager is a row, Screenshots names itself
// once, and a failed catalogue load reads the same on Discover and Home.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openApp, startMirror, startTestHost, waitFor } from './harness.mjs';

const kSizes = [
  [760, 540],
  [1280, 800],
];

// The part of an element's box that its scrolling and clipping ancestors leave visible, and the box.
function visibleBox(selector) {
  const element = typeof selector === 'string' ? document.querySelector(selector) : selector;
  const box = element.getBoundingClientRect();
  let [top, bottom, left, right] = [box.top, box.bottom, box.left, box.right];
  for (let node = element.parentElement; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const clip = node.getBoundingClientRect();
    top = Math.max(top, clip.top);
    bottom = Math.min(bottom, clip.bottom);
    left = Math.max(left, clip.left);
    right = Math.min(right, clip.right);
  }
  return { box: [box.top, box.bottom, box.left, box.right], visible: [top, Math.min(bottom, innerHeight), left, Math.min(right, innerWidth)] };
}

const whole = ({ box, visible }) => box.every((v, i) => Math.abs(v - visible[i]) < 0.5);

describe('the layout a new user sees', () => {
  let mirror;
  let host;
  let browser;
  let search = { status: 200, body: { hits: [], total_hits: 30 } };

  before(async () => {
    mirror = await startMirror();
    host = await startTestHost({ args: mirror.hostArgs });
    browser = await launchBrowser();
    // The page asks Modrinth itself; every page of this run gets the answer the test sets.
    await browser.context.route('https://api.modrinth.com/**', (route) =>
      route.fulfill({ status: search.status, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(search.body) }),
    );
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mirror?.stop();
  });

  const open = (language, visual = {}) =>
    openApp(browser, host, `localStorage.setItem('pellix-language', '${language}'); localStorage.setItem('pellix-visual', '${JSON.stringify(visual)}')`);

  test('the New instance dialog, the sidebar and the account button are whole at both sizes', async () => {
    const { page } = await open('en');
    for (const [width, height] of kSizes) {
      const size = `${width}×${height}`;
      await page.setViewportSize({ width, height });
      await page.click('[data-nav="home"]');
      const buttons = await page.locator('.sidebar button').evaluateAll((all, fn) => {
        const measure = new Function(`return (${fn})`)();
        return all.filter((b) => b.offsetParent).map((b) => ({ label: b.getAttribute('aria-label') ?? b.textContent, ...measure(b) }));
      }, visibleBox.toString());
      for (const button of buttons) assert.ok(whole(button), `${size}: sidebar button ${button.label} ${JSON.stringify(button)}`);
      if (width >= 1280) {
        const text = await page.evaluate(() => {
          const strong = document.querySelector('.account-button .account-button-text strong');
          return { text: strong.textContent, cut: strong.scrollWidth > strong.clientWidth };
        });
        assert.deepEqual(text, { text: 'No account connected', cut: false }, size);
      }

      await page.click('[data-nav="library"]');
      await page.click('.library-new');
      const dialog = '.new-instance-dialog[open]';
      await page.waitForSelector(`${dialog} .loader-failures`);
      const submit = await page.evaluate((fn) => new Function(`return (${fn})`)()(`.new-instance-dialog button[type="submit"]`), visibleBox.toString());
      assert.ok(whole(submit), `${size}: the submit button ${JSON.stringify(submit)}`);
      const frame = await page.evaluate(() => {
        const d = document.querySelector('.new-instance-dialog').getBoundingClientRect();
        return [d.top, d.bottom];
      });
      assert.ok(frame[0] >= 0 && frame[1] <= height, `${size}: the dialog within the window ${frame}`);
      // What does not fit scrolls inside the body, under the heading and above the actions.
      const body = await page.evaluate(() => {
        const b = document.querySelector('.new-instance-dialog .runtime-body');
        return { overflow: getComputedStyle(b).overflowY, scrolls: b.scrollHeight > b.clientHeight };
      });
      assert.equal(body.overflow, 'auto', size);
      // The failed loader checks name their loaders in a note, not an error box.
      assert.equal(await page.textContent(`${dialog} .loader-failures p`), 'Could not check Forge, NeoForge for this version. The other loaders can be chosen.');
      assert.equal(await page.locator(`${dialog} .loader-failures .inline-error`).count(), 0);
      await page.click(`${dialog} .runtime-close`);
      await page.waitForSelector('.new-instance-dialog', { state: 'detached' });
    }
    await page.close();
  });

  // A popover opened from a button keeps 12 px between its whole box (padding and
  // border included) and the window's edges; what does not fit scrolls inside it.
  test('the anchored popovers keep 12 px from the window edges at both sizes', async () => {
    search = { status: 200, body: { hits: [], total_hits: 0 } };
    const { page } = await open('en');
    const inside = (box, width, height, what) =>
      assert.ok(
        box.top >= 12 - 0.5 && box.left >= 12 - 0.5 && box.bottom <= height - 12 + 0.5 && box.right <= width - 12 + 0.5,
        `${width}×${height}: ${what} ${JSON.stringify(box)}`,
      );
    const rect = (selector) =>
      page.evaluate((s) => {
        const b = document.querySelector(s).getBoundingClientRect();
        return { top: b.top, bottom: b.bottom, left: b.left, right: b.right };
      }, selector);
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      await page.click('[data-nav="discover"]');
      await page.click('.type-tab[data-type="mod"]');
      await page.click('.filters-button');
      await page.waitForSelector('.filter-panel .glass-select-trigger[aria-label="Environment"]');
      inside(await rect('.filter-panel'), width, height, 'the filter panel');
      // Scrolled to its end, the panel shows its last select whole, inside itself and the window.
      await page.evaluate(() => {
        const panel = document.querySelector('.filter-panel');
        panel.scrollTop = panel.scrollHeight;
      });
      await new Promise((r) => setTimeout(r, 100));
      const last = await page.evaluate((fn) => new Function(`return (${fn})`)()('.filter-panel .glass-select-trigger[aria-label="Environment"]'), visibleBox.toString());
      assert.ok(whole(last), `${width}×${height}: the Environment select ${JSON.stringify(last)}`);
      inside(await rect('.filter-panel .glass-select-trigger[aria-label="Environment"]'), width, height, 'the Environment select');
      // Its own drop-down stays inside the window too.
      await page.click('.filter-panel .glass-select-trigger[aria-label="Environment"]');
      await page.waitForSelector('.glass-select-popup[open]');
      inside(await rect('.glass-select-popup[open]'), width, height, 'the Environment drop-down');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.glass-select-popup', { state: 'detached' });
      await page.keyboard.press('Escape');
      await page.waitForSelector('.filter-panel', { state: 'detached' });

      await page.click('.account-button');
      await page.waitForSelector('.account-popover');
      inside(await rect('.account-popover'), width, height, 'the account popover');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.account-popover', { state: 'detached' });
    }
    await page.close();
  });

  test("the Settings search's placeholder is whole in both languages at both sizes", async () => {
    for (const language of ['en', 'ru']) {
      const { page } = await open(language);
      for (const [width, height] of kSizes) {
        await page.setViewportSize({ width, height });
        await page.click('[data-nav="settings"]');
        await page.waitForSelector('dialog.settings-window[open] .settings-search');
        // The placeholder's text, measured in the field's own font, against the room inside its padding.
        const fit = await page.evaluate(() => {
          const field = document.querySelector('.settings-search');
          const style = getComputedStyle(field);
          const context = document.createElement('canvas').getContext('2d');
          context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
          const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          return { placeholder: field.placeholder, text: context.measureText(field.placeholder).width, room };
        });
        assert.ok(fit.text <= fit.room, `${language} ${width}×${height}: ${JSON.stringify(fit)}`);
        await page.keyboard.press('Escape');
        await page.waitForSelector('dialog.settings-window', { state: 'detached' });
      }
      await page.close();
    }
  });

  test('Discover pages in one row and Screenshots names itself once', async () => {
    search = { status: 200, body: { hits: [], total_hits: 30 } };
    const { page } = await open('en');
    await page.click('[data-nav="discover"]');
    await page.waitForSelector('.pagination button');
    const tops = await page.locator('.pagination > *').evaluateAll((all) => all.map((e) => Math.round(e.getBoundingClientRect().top + e.getBoundingClientRect().height / 2)));
    assert.equal(tops.length, 3);
    assert.equal(new Set(tops).size, 1, `the pager's parts at ${tops}`);

    await page.click('[data-nav="screenshots"]');
    await page.waitForSelector('.page-screenshots .empty-state');
    const headings = await page.locator('h1, h2, h3').evaluateAll((all) => all.filter((h) => h.offsetParent).map((h) => h.textContent));
    assert.equal(headings.filter((h) => h === 'Screenshots').length, 1, headings.join(' | '));
    await page.close();
  });

  test('a failed catalogue load reads the same on Discover and on Home in Russian', async () => {
    search = { status: 503, body: { description: 'down' } };
    const { page } = await open('ru', { showCommunity: true });
    const text = 'Не удалось загрузить данные. Проверьте соединение и повторите попытку.';
    await page.waitForSelector('.home-community .community-status');
    await waitFor(async () => (await page.textContent('.home-community .community-status')) === text, 'the Home failure text');
    await page.click('[data-nav="discover"]');
    await page.waitForSelector('.catalog-error p');
    assert.equal(await page.textContent('.catalog-error p'), text);
    await page.close();
  });
});
