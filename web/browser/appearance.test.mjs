// The appearance in the real interface against pellix-testhost: stored choices are read, cleaned,
// written back and still in force after a reload; the tokens follow them; reduced motion, from the
// launcher or the system, removes the particles and every animation.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, startTestHost, waitFor } from './harness.mjs';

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
});
