// The appearance in the real interface against pellix-testhost: stored choices are read, cleaned,
// written back and still in force after a reload; the tokens follow them; reduced motion, from the
// launcher or the system, removes the particles and every animation; a picture of one's own is
// imported as a wallpaper and removed again.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { encodePng } from '../scripts/png.mjs';
import { launchBrowser, openPage, request, startTestHost, waitFor } from './harness.mjs';

// A 64×40 picture in two greens.
const PNG = encodePng(64, 40, Buffer.from(Array.from({ length: 64 * 40 }, (_, i) => (i % 64 < 32 ? [40, 140, 60, 255] : [90, 200, 110, 255])).flat()));

describe('appearance', () => {
  let host;
  let browser;
  before(async () => {
    host = await startTestHost();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    const stopped = await host?.stop();
    assert.deepEqual(stopped, { code: 0, signal: null });
  });

  // `setup` writes what an earlier session stored; it runs before the first load only, so that
  // what the interface writes back is what the reloads read.
  async function open(setup, { reducedMotion = 'no-preference' } = {}) {
    const opened = await openPage(browser);
    await opened.page.emulateMedia({ reducedMotion, colorScheme: 'dark' });
    if (setup) {
      await opened.page.addInitScript(`if (!sessionStorage.getItem('stored')) {
        sessionStorage.setItem('stored', '1');
        localStorage.clear();
        (${setup.toString()})();
      }`);
    }
    await opened.page.goto(`${host.url}?token=${host.token}`);
    await waitFor(() => opened.consoleLines.includes('pellix-page: shown'), 'the page to show the window');
    return opened;
  }

  const rootState = (page) =>
    page.evaluate(() => {
      const root = document.documentElement;
      const css = getComputedStyle(root);
      return {
        mode: root.dataset.mode,
        preset: root.dataset.preset,
        accent: root.dataset.accent,
        motion: root.dataset.motion,
        material: root.dataset.windowMaterial,
        source: root.dataset.backgroundSource,
        accentColour: css.getPropertyValue('--accent').trim(),
        bg: css.getPropertyValue('--bg').trim(),
        fontSize: css.fontSize,
        record: JSON.parse(localStorage.getItem('pellix-visual')),
        particles: document.querySelectorAll('.ambient-particles .particle').length,
      };
    });

  test('a first start is the opaque first-run look, with no policy violation and the fonts loaded', async () => {
    const { page, consoleLines } = await open(() => localStorage.clear());
    const state = await rootState(page);
    assert.deepEqual([state.mode, state.preset, state.motion, state.material, state.source], ['amoled', 'graphite', 'full', 'solid', 'solid']);
    assert.deepEqual([state.record.materialPreset, state.record.cursor, state.record.surfaceOpacity], ['solid', 'system', 100]);
    await page.evaluate(() => document.fonts.ready);
    assert.equal(await page.evaluate(() => document.fonts.check('16px Nunito')), true);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror|Failed to load/i.test(l)), []);
    await page.close();
  });

  test('stored choices are cleaned, written back and survive the next reload', async () => {
    const { page } = await open(() => {
      localStorage.setItem('pellix-mode', 'light');
      localStorage.setItem('pellix-preset', 'frost');
      localStorage.setItem('pellix-accent', 'mint');
      localStorage.setItem('pellix-visual', JSON.stringify({ backgroundSource: 'pellix', app: 'night-island', fontScale: 120, particleSpeed: 200, ambient: 'snow' }));
    });
    const check = async () => {
      const state = await rootState(page);
      assert.deepEqual([state.mode, state.preset, state.accent, state.accentColour, state.bg], ['light', 'frost', 'mint', '#236a50', '#eaf0f7']);
      assert.equal(state.fontSize, '19.2px', JSON.stringify(state));
      assert.equal(state.record.particleSpeed, 180);
      assert.equal(state.particles, 24);
      assert.equal(await page.evaluate(() => {
        const probe = document.createElement('div');
        probe.className = 'skeleton';
        document.body.append(probe);
        return getComputedStyle(probe).animationName;
      }), 'skeleton');
      assert.equal(await page.evaluate(() => document.querySelector('.global-wallpaper') !== null), true);
    };
    await check();
    await page.reload();
    await waitFor(() => page.evaluate(() => document.documentElement.dataset.startup === 'ready'), 'the second reload');
    await check();
    // The wallpaper's picture arrives through the policy as an image of its own.
    await waitFor(() => page.evaluate(() => document.querySelector('.global-wallpaper .artwork-current') !== null), 'the wallpaper');
    assert.match(await page.evaluate(() => document.querySelector('.global-wallpaper .artwork-current').style.backgroundImage), /night-island\.webp/);
    await page.close();
  });

  for (const [name, reducedMotion, motionKey] of [
    ['the launcher setting', 'no-preference', 'reduced'],
    ['the system setting', 'reduce', 'full'],
  ]) {
    test(`reduced motion from ${name} removes the particles and every animation`, async () => {
      const { page } = await open(
        `() => {
          localStorage.setItem('pellix-motion', '${motionKey}');
          localStorage.setItem('pellix-visual', JSON.stringify({ ambient: 'snow', backgroundSource: 'pellix' }));
        }`,
        { reducedMotion },
      );
      const state = await rootState(page);
      assert.equal(state.motion, motionKey);
      assert.equal(state.particles, 0);
      const durations = await page.evaluate(() => {
        const probe = document.createElement('div');
        probe.className = 'skeleton';
        document.body.append(probe);
        const style = getComputedStyle(probe);
        return [style.animationName, style.animationDuration];
      });
      assert.equal(durations[0], 'none');
      assert.ok(parseFloat(durations[1]) <= 0.00001, durations[1]);
      await page.close();
    });
  }
  describe('settings panels', () => {
    const openSection = async (page, section) => {
      if (!(await page.locator('dialog.settings-window[open]').count())) {
        await page.click('[data-nav="settings"]');
        await page.waitForSelector('dialog.settings-window[open]');
      }
      await page.click(`[data-section="${section}"]`);
      await page.waitForSelector(`[data-panel="${section}"]`);
      return page.locator(`[data-panel="${section}"]`);
    };
    const choose = async (page, name, option) => {
      await page.click(`.glass-select-trigger[aria-label="${name}"]`);
      await page.getByRole('option', { name: option, exact: true }).click();
      await page.waitForSelector('.glass-select-popup', { state: 'detached' });
    };
    const root = (page, name) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
    const record = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('pellix-visual')));

    test('a material preset and a category style chosen in the surfaces panel hold after a reload', async () => {
      const { page } = await open(() => localStorage.setItem('pellix-language', 'en'));
      const panel = await openSection(page, 'materials');
      await choose(page, 'Material preset', 'Glass');
      assert.deepEqual([await root(page, 'data-material-cards'), await root(page, 'data-material-buttons')], ['glass', 'glass']);
      assert.deepEqual([(await record(page)).materialPreset, (await record(page)).materialLinked], ['glass', true]);
      // The corner radius leaves the preset; a style of one category unlinks and makes it custom.
      await panel.locator('summary:has-text("Advanced materials")').click();
      await panel.locator('label:has-text("Use one style everywhere") input').uncheck();
      await choose(page, 'Button style', 'Liquid Glass');
      const check = async () => {
        assert.deepEqual([await root(page, 'data-material-cards'), await root(page, 'data-material-buttons'), await root(page, 'data-material-dialogs')], ['glass', 'liquid', 'glass']);
        const stored = await record(page);
        assert.deepEqual([stored.materialPreset, stored.materialLinked, stored.materialCategories.buttons], ['custom', false, 'liquid']);
      };
      await check();
      await page.reload();
      await waitFor(() => page.evaluate(() => document.documentElement.dataset.startup === 'ready'), 'the reload');
      await check();
      await openSection(page, 'materials');
      assert.equal(await page.textContent('.glass-select-trigger[aria-label="Material preset"]'), 'Custom');
      await page.close();
    });

    test('an effect slider previews on the particles then commits, and quality caps them', async () => {
      const { page } = await open(() => {
        localStorage.setItem('pellix-language', 'en');
        localStorage.setItem('pellix-visual', JSON.stringify({ backgroundSource: 'pellix', ambient: 'off', effectPreset: 'off', particleOpacity: 20 }));
      });
      const panel = await openSection(page, 'effects');
      await panel.locator('button:has-text("Snow")').click();
      await page.waitForSelector('.ambient-particles.snow');
      assert.deepEqual(
        ((r) => [r.ambient, r.effectPreset, r.particleOpacity])(await record(page)),
        ['snow', 'custom', 35],
      );
      const visible = () => page.evaluate(() => [...document.querySelectorAll('.ambient-particles .particle')].filter((p) => p.style.visibility === 'visible').length);
      await waitFor(async () => (await visible()) === 12, 'twelve particles');
      // A drag shows more particles on the layer at once; the record changes only on release.
      const range = panel.locator('input[type="range"][aria-label="Particle count"]');
      const box = await range.boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + box.width * 0.4, y);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width - 2, y, { steps: 6 });
      await waitFor(async () => (await visible()) === 16, 'the previewed count');
      assert.equal((await record(page)).density, 12);
      await page.mouse.up();
      await waitFor(async () => (await record(page)).density === 24, 'the committed count');
      assert.equal((await record(page)).effectPreset, 'custom');

      const quality = await openSection(page, 'quality');
      for (const [label, value, count] of [['Low', 'low', 6], ['High', 'high', 24], ['Balanced', 'balanced', 16]]) {
        await quality.locator(`button:has-text("${label}")`).click();
        assert.equal(await root(page, 'data-quality'), value);
        assert.equal(await quality.locator(`button:has-text("${label}")`).getAttribute('aria-pressed'), 'true');
        await waitFor(async () => (await visible()) === count, `${count} particles at ${value}`);
      }
      await page.close();
    });

    test('a wallpaper chosen in Background and a picture chosen in Sidebar are shown', async () => {
      const { page } = await open(() => localStorage.setItem('pellix-language', 'en'));
      // The first start uses the theme colour; the picture source brings the gallery.
      const panel = await openSection(page, 'background');
      await panel.locator('button[data-source="pellix"]').click();
      assert.equal(await root(page, 'data-background-source'), 'pellix');
      await panel.locator('[data-wallpaper="crimson-fortress"]').click();
      assert.equal(await panel.locator('[data-wallpaper="crimson-fortress"]').getAttribute('aria-pressed'), 'true');
      await waitFor(async () => /crimson-fortress\.webp/.test(await page.evaluate(() => document.querySelector('.global-wallpaper .artwork-current')?.style.backgroundImage ?? '')), 'the wallpaper');
      assert.equal((await record(page)).app, 'crimson-fortress');
      // The window material sits closed at the end; its tuning acts only on a see-through desktop window.
      await panel.locator('summary:has-text("Windows window material")').click();
      assert.equal(await panel.locator('input[aria-label="Window transparency"]').isDisabled(), true);

      // The first-run solid material would hide the sidebar picture: choosing one gives the sidebar vibrancy.
      const sidebar = await openSection(page, 'sidebar');
      assert.equal(await sidebar.getByText('Solid material hides artwork.', { exact: false }).count(), 1);
      await sidebar.locator('[data-wallpaper="amethyst-cave"]').click();
      const stored = await record(page);
      assert.deepEqual([stored.sidebar, stored.materialCategories.sidebar, stored.materialCategories.cards], ['amethyst-cave', 'vibrancy', 'solid']);
      assert.equal(await root(page, 'data-material-sidebar'), 'vibrancy');
      assert.match(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--sidebar-art')), /amethyst-cave/);
      await page.close();
    });

    test('a picture of one\'s own is imported as a wallpaper, refused when it is no picture, and removed', async () => {
      const files = mkdtempSync(join(tmpdir(), 'pellix-wallpapers-'));
      try {
        writeFileSync(join(files, 'garden.png'), PNG);
        writeFileSync(join(files, 'notes.png'), 'not a picture');
        const { page } = await open(() => localStorage.setItem('pellix-language', 'en'));
        const panel = await openSection(page, 'background');
        await panel.locator('button[data-source="pellix"]').click();
        const tiles = () => panel.locator('[data-wallpaper]').evaluateAll((all) => all.map((t) => t.dataset.wallpaper));
        const builtIn = await tiles();
        const stored = () => readdirSync(join(host.data, 'wallpapers')).filter((name) => name !== 'index.json');
        const choose = (path) => request(host, 'POST', '/dialog', { body: JSON.stringify(path) });
        const importButton = panel.locator('button:has-text("Choose custom image")');

        // A file that is no picture is refused and leaves the gallery as it was.
        await choose(join(files, 'notes.png'));
        await importButton.click();
        await page.waitForSelector('dialog.problem-dialog[open], .toast');
        assert.deepEqual(await tiles(), builtIn);
        const problem = page.locator('dialog.problem-dialog[open]');
        if (await problem.count()) {
          await problem.locator('.runtime-close').click();
          await problem.waitFor({ state: 'detached' });
        }

        await choose(join(files, 'garden.png'));
        await importButton.click();
        await waitFor(async () => (await tiles()).length === builtIn.length + 1, 'the imported picture in the gallery');
        const [imported] = (await tiles()).filter((id) => !builtIn.includes(id));
        assert.ok(stored().length > 0, 'the picture is kept in the data folder');
        await panel.locator(`[data-wallpaper="${imported}"]`).click();
        assert.equal((await record(page)).app, imported);
        await waitFor(async () => /^url\(/.test(await page.evaluate(() => document.querySelector('.global-wallpaper .artwork-current')?.style.backgroundImage ?? '')), 'the imported wallpaper shown');

        // Removing the picture in use goes back to the default one.
        await panel.locator('button:has-text("Remove image")').click();
        await waitFor(async () => !(await tiles()).includes(imported), 'the picture gone from the gallery');
        assert.equal((await record(page)).app, 'meadow');
        assert.equal(await panel.locator('button:has-text("Remove image")').count(), 0);
        assert.deepEqual(stored(), []);
        await page.close();
      } finally {
        rmSync(files, { recursive: true, force: true });
      }
    });
  });
});
