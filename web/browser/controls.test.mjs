// The shared controls with real input in the real interface against pellix-testhost: the select
// from the keyboard, the range committing once per gesture, the tooltip, and the text menu that
// replaces the browser's own.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, startTestHost, waitFor } from './harness.mjs';

describe('controls', () => {
  let host;
  let browser;
  before(async () => {
    host = await startTestHost();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  // Every write of the visual settings record is kept, so that a test can count commits; previews
  // never write it.
  async function open() {
    const opened = await openPage(browser);
    await opened.page.emulateMedia({ colorScheme: 'dark', reducedMotion: 'reduce' });
    await opened.page.addInitScript(() => {
      if (!sessionStorage.getItem('stored')) {
        sessionStorage.setItem('stored', '1');
        localStorage.clear();
        localStorage.setItem('pellix-language', 'en');
        localStorage.setItem('pellix-visual', JSON.stringify({ backgroundSource: 'pellix', app: 'meadow', intensity: 50 }));
      }
      window.__commits = [];
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'pellix-visual') window.__commits.push(JSON.parse(value).intensity);
        return setItem.call(this, key, value);
      };
    });
    await opened.page.goto(`${host.url}?token=${host.token}`);
    await opened.page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
    return opened;
  }

  const openSettings = async (page, section) => {
    await page.click('[data-nav="settings"]');
    await page.waitForSelector('dialog.settings-window[open]');
    await page.click(`[data-section="${section}"]`);
    await page.waitForSelector(`[data-panel="${section}"]`);
  };
  const commits = (page) => page.evaluate(() => window.__commits.splice(0));
  // The commits once `count` of them have arrived, and any extra one that follows within 350 ms
  // (longer than the range's idle commit), so that a second commit cannot hide.
  const settledCommits = async (page, count) => {
    await waitFor(async () => (await page.evaluate(() => window.__commits.length)) >= count, `${count} commits`).catch(async (error) => {
      throw new Error(`${error.message}; got ${JSON.stringify(await page.evaluate(() => [window.__commits, document.activeElement?.outerHTML.slice(0, 80)]))}`);
    });
    await page.waitForTimeout(350);
    return commits(page);
  };

  test('the select opens, moves, types ahead, chooses and closes from the keyboard', async () => {
    const { page } = await open();
    await openSettings(page, 'layout');
    const trigger = page.locator('.glass-select-trigger[aria-label="Card artwork"]');
    assert.equal(await trigger.textContent(), 'Full');
    await trigger.focus();
    // End opens the list on the last option; Escape leaves everything as it was.
    await page.keyboard.press('End');
    await page.waitForSelector('.glass-select-popup[open] .glass-select-option.active:has-text("Off")');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.glass-select-popup', { state: 'detached' });
    assert.equal(await page.getAttribute('html', 'data-instance-artwork'), 'full');
    assert.equal(await page.locator('dialog.settings-window[open]').count(), 1);
    // ArrowDown opens on the chosen option and wraps past the end; a letter jumps to its option.
    await trigger.focus();
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('.glass-select-option.active:has-text("Full")');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('.glass-select-option.active:has-text("Off")');
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('.glass-select-option.active:has-text("Full")');
    await page.keyboard.press('a');
    await page.waitForSelector('.glass-select-option.active:has-text("Ambient")');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.glass-select-popup', { state: 'detached' });
    assert.equal(await page.getAttribute('html', 'data-instance-artwork'), 'ambient');
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('pellix-visual')).instanceArtwork), 'ambient');
    assert.equal(await trigger.textContent(), 'Ambient');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Card artwork');
    await page.close();
  });

  test('the range commits once for a held key, once per press and once per drag', async () => {
    const { page } = await open();
    await openSettings(page, 'background');
    const range = page.locator('input[type="range"][aria-label="Wallpaper visibility"]');
    await range.focus();
    await commits(page);
    // A held arrow repeats its keydown; the one keyup commits the value it reached.
    await page.keyboard.down('ArrowRight');
    await page.keyboard.down('ArrowRight');
    await page.keyboard.down('ArrowRight');
    assert.deepEqual(await commits(page), []);
    assert.equal(await page.textContent('.visual-range:has([aria-label="Wallpaper visibility"]) output'), '53%');
    await page.keyboard.up('ArrowRight');
    assert.deepEqual(await settledCommits(page, 1), [53]);
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    assert.deepEqual(await settledCommits(page, 3), [54, 55, 56]);
    // A drag previews as it goes (the root shows it, storage does not) and commits on release.
    const box = await range.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * 0.56, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.7, y, { steps: 4 });
    await page.mouse.move(box.x + box.width * 0.8, y, { steps: 4 });
    await waitFor(async () => Number(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--wallpaper-opacity'))) > 0.7, 'the preview');
    assert.deepEqual(await commits(page), []);
    await page.mouse.up();
    const dragged = await settledCommits(page, 1);
    assert.equal(dragged.length, 1, JSON.stringify(dragged));
    assert.ok(dragged[0] >= 78 && dragged[0] <= 82, String(dragged[0]));
    await page.close();
  });

  test('a tooltip names an icon-only button after a moment and goes with the pointer', async () => {
    const { page } = await open();
    await page.hover('.window-close');
    await page.waitForSelector('.pellix-tooltip:has-text("Close window")');
    await page.mouse.move(640, 500);
    await page.waitForSelector('.pellix-tooltip', { state: 'detached' });
    await page.hover('.sidebar-toggle');
    await page.waitForSelector('.pellix-tooltip:has-text("Collapse sidebar")');
    // A page's button names itself beside its icon in the expanded sidebar, so no tooltip repeats
    // it there; icons alone are named by one.
    await page.hover('[data-nav="library"]');
    await page.waitForSelector('.pellix-tooltip', { state: 'detached' });
    await page.waitForTimeout(400);
    assert.equal(await page.locator('.pellix-tooltip').count(), 0);
    await page.click('.sidebar-toggle');
    await page.waitForSelector('.sidebar.compact');
    await page.hover('[data-nav="library"]');
    await page.waitForSelector('.pellix-tooltip:has-text("Library")');
    // The choice is stored; the tests after this one start expanded again.
    await page.click('.sidebar-toggle');
    await page.waitForSelector('.sidebar:not(.compact)');
    await page.close();
  });

  // A click in the compact sidebar changes the page under the pointer; the page's name must not stay
  // over the new page (the Library's search lies beside the Library button).
  test("a click in the compact sidebar leaves no tooltip over the page", async () => {
    const { page } = await open();
    for (const [width, height] of [[760, 540], [1280, 800]]) {
      await page.setViewportSize({ width, height });
      // A narrow window shows icons only by itself; a wide one once the sidebar is collapsed.
      if (width >= 1280) {
        await page.waitForSelector('.sidebar:not(.compact)');
        await page.click('.sidebar-toggle');
      }
      await page.waitForSelector('.sidebar.compact');
      await page.mouse.move(width / 2, height - 20);
      await page.hover('[data-nav="library"]');
      await page.waitForSelector('.pellix-tooltip:has-text("Library")');
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForSelector('.page-area .page-library .library-search');
      await page.waitForSelector('.pellix-tooltip', { state: 'detached' });
      await page.waitForTimeout(500);
      assert.equal(await page.locator('.pellix-tooltip').count(), 0, `${width}×${height}: a tooltip after the click`);
      // Over the search and back: the button is named again.
      const search = await page.locator('.library-search').boundingBox();
      await page.mouse.move(search.x + 30, search.y + search.height / 2, { steps: 4 });
      await page.waitForTimeout(300);
      assert.equal(await page.locator('.pellix-tooltip').count(), 0);
      await page.hover('[data-nav="library"]');
      await page.waitForSelector('.pellix-tooltip:has-text("Library")');
      await page.mouse.move(width / 2, height - 20);
      await page.waitForSelector('.pellix-tooltip', { state: 'detached' });
    }
    // The tests after this one start expanded again.
    await page.click('.sidebar-toggle');
    await page.waitForSelector('.sidebar:not(.compact)');
    await page.close();
  });

  test('right-click in a text field opens the text menu; nowhere else and never in a password', async () => {
    const { page } = await open();
    await page.evaluate(() => {
      const probe = document.createElement('div');
      probe.className = 'probe';
      probe.innerHTML = '<input class="plain" value="a world seed"><input class="secret" type="password" value="hidden">';
      document.querySelector('.page-area').prepend(probe);
    });
    await page.click('input.plain', { button: 'right' });
    await page.waitForSelector('.text-context-menu [role="menuitem"]:has-text("Select all")');
    assert.deepEqual(await page.locator('.text-context-menu [role="menuitem"]').allTextContents(), ['Copy', 'Paste', 'Select all']);
    // Nothing is selected yet, so there is nothing to copy.
    assert.equal(await page.locator('.text-context-menu [role="menuitem"]:has-text("Copy")').isDisabled(), true);
    await page.click('.text-context-menu [role="menuitem"]:has-text("Select all")');
    assert.deepEqual(
      await page.evaluate(() => {
        const field = document.querySelector('input.plain');
        return [document.activeElement === field, field.selectionStart, field.selectionEnd];
      }),
      [true, 0, 'a world seed'.length],
    );
    await page.waitForSelector('.text-context-menu', { state: 'detached' });
    for (const where of ['input.secret', '.content-shell']) {
      const shown = await page.evaluate((selector) => {
        const target = document.querySelector(selector);
        const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 700 });
        target.dispatchEvent(event);
        return event.defaultPrevented;
      }, where);
      assert.equal(shown, true, where);
      await page.waitForTimeout(50);
      assert.equal(await page.locator('.text-context-menu').count(), 0, where);
    }
    await page.click('input.secret', { button: 'right' });
    await page.waitForTimeout(100);
    assert.equal(await page.locator('.text-context-menu').count(), 0);
    await page.close();
  });
});
