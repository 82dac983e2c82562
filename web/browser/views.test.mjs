// The Downloads, Activity and Screenshots views in headless Chromium against the real backend in
// pellix-testhost: a game's console followed live in the log viewer, the jump to its first error
// and a redacted copy; screenshots from two instances listed in one grid and opened; the finished
// operations named by kind; the feed in Russian and its clear-history dialog.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createVanillaInstance, invoke, launchBrowser, openApp, startMirror, startTestHost, waitFor } from './harness.mjs';

// A 2×2 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

describe('the activity, game-log and screenshots views', () => {
  let mirror;
  let host;
  let browser;
  let home;
  const ids = {};

  before(async () => {
    // The data folder lies under a folder named like a user's home, which a copied log must hide.
    home = mkdtempSync(join(tmpdir(), 'pellix-views-'));
    const profile = join(home, 'home', 'steve');
    mkdirSync(profile, { recursive: true });
    const previous = process.env.TMPDIR;
    process.env.TMPDIR = profile;
    try {
      mirror = await startMirror();
      host = await startTestHost({ args: mirror.hostArgs });
    } finally {
      if (previous === undefined) delete process.env.TMPDIR;
      else process.env.TMPDIR = previous;
    }
    browser = await launchBrowser();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.url.replace(/\/$/, '') });
    assert.ok((await invoke(host, 'create_local_account', { username: 'Steve' })).ok);
    for (const name of ['Survival', 'Creative']) {
      ids[name] = (await createVanillaInstance(host, name)).id;
    }
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mirror?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  // Commands that would start the system's programs are answered before they leave the page, and
  // recorded with their arguments.
  async function recordOpeners(page) {
    const opened = [];
    await page.route(/\/invoke\/open_/, (route) => {
      const command = decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop());
      opened.push([command, JSON.parse(route.request().postData() || '{}')]);
      return route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":null}' });
    });
    return opened;
  }

  test('follows a game live, jumps to its first error and copies the log redacted', async () => {
    const { page, consoleLines } = await openApp(browser, host);
    const opened = await recordOpeners(page);
    await page.click('[data-nav="activity"]');
    await page.waitForSelector('.activity-page .activity-downloads');
    await page.click('.activity-tabs button:has-text("Game Logs")');
    await page.waitForSelector('.game-log-viewer');

    // The stand-in game prints its arguments: a warning and an error line, then it fails.
    const recordPath = join(host.data, 'instances', ids.Survival, 'instance.json');
    const record = JSON.parse(readFileSync(recordPath, 'utf8'));
    record.overrides = { ...record.overrides, game_args: ['[main/WARN]: Slow start', '[main/ERROR]: Mod failed to load', '--exit', '3'] };
    writeFileSync(recordPath, JSON.stringify(record));
    const launched = await invoke(host, 'launch_instance', { id: ids.Survival, taskId: randomUUID() });
    assert.ok(Number.isInteger(launched.ok), JSON.stringify(launched));

    // The game's own lines arrive while it runs, and the session ends as crashed.
    await page.waitForSelector('.log-line:has-text("READY")', { timeout: 20000 });
    await page.waitForSelector('.log-crash', { timeout: 20000 });
    assert.equal(await page.textContent('.log-status'), 'Crashed');
    // The session's file, read once it was listed, and the live output join without repeating lines.
    await page.fill('.log-search input', 'READY');
    await waitFor(async () => /^1 \/ \d+ lines/.test(await page.textContent('.log-footer')), 'one READY line');
    await page.fill('.log-search input', '');
    // Both choosers are the interface's own selects, like every other.
    assert.equal(await page.locator('.game-log-viewer select:not(.glass-select-backing)').count(), 0);
    assert.match(await page.textContent('.log-session .glass-select-trigger'), /^Survival · Minecraft 1\.21\.1 · /);
    assert.equal(await page.getAttribute('.log-session .glass-select-trigger', 'aria-label'), 'Game session');
    assert.equal(await page.getAttribute('.log-level .glass-select-trigger', 'aria-label'), 'Log level');
    const shown = await page.locator('.log-line').count();
    assert.ok(shown > 5 && shown <= 14 + 16, `rendered rows: ${shown}`);

    // Filtered to warnings, the jump brings back every line and puts the error at the top.
    await page.click('.log-level .glass-select-trigger');
    await page.click('.glass-select-popup[open] .glass-select-option:has(span:text-is("Warnings"))');
    assert.equal(await page.textContent('.log-level .glass-select-trigger'), 'Warnings');
    await waitFor(async () => (await page.locator('.log-line').count()) === 1, 'only the warning line');
    assert.equal(await page.textContent('.log-line.warn .log-message'), 'ARG [main/WARN]: Slow start');
    await page.click('.log-jump');
    await waitFor(async () => (await page.inputValue('.log-level select')) === 'all', 'the level filter back at All');
    assert.equal(await page.textContent('.log-level .glass-select-trigger'), 'All');
    await waitFor(
      () =>
        page.evaluate(() => {
          const output = document.querySelector('.log-output');
          const line = [...output.querySelectorAll('.log-line')].find((l) => l.textContent.includes('Mod failed to load'));
          return line && Math.abs(line.getBoundingClientRect().top - output.getBoundingClientRect().top) < 3 && output.scrollTop > 0;
        }),
      'the first error at the top of the output',
    );
    assert.match(await page.textContent('.log-footer'), /^(\d+) \/ \1 lines/);

    // The screen shows the folder as the game printed it; the copy hides the home folder.
    await page.fill('.log-search input', 'CWD');
    await page.waitForSelector('.log-line:has-text("/home/steve/")');
    await page.click('.log-copy');
    await page.waitForSelector('.log-copy:has-text("Copied")');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(copied, /^CWD .*<home>\/pellix-testhost-[^/]+\/instances\/[0-9a-f-]+$/);
    assert.ok(!copied.includes('steve'), copied);

    await page.click('button:has-text("Open logs folder")');
    assert.deepEqual(opened.at(-1), ['open_instance_folder', { id: ids.Survival, folder: 'logs' }]);

    // Back on the first tab, the crash is in the feed under today's heading.
    await page.click('.activity-tabs button:has-text("Activity")');
    await page.waitForSelector('.recent-event[data-kind="game_crashed"]');
    assert.equal(await page.textContent('.activity-date-group h3'), 'Today');
    await page.click('.activity-filters button:has-text("Errors")');
    assert.ok((await page.locator('.recent-event').count()) >= 1);
    assert.equal(await page.locator('.recent-event:not(.errors)').count(), 0);
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
    await page.close();
  });

  test('lists the screenshots of every instance in one grid and opens them', async () => {
    writeFileSync(join(host.data, 'instances', ids.Survival, 'screenshots', '2024-05-01_10.00.00.png'), PNG);
    writeFileSync(join(host.data, 'instances', ids.Creative, 'screenshots', 'base.png'), PNG);
    const { page } = await openApp(browser, host);
    const opened = await recordOpeners(page);
    await page.click('[data-nav="screenshots"]');
    await page.waitForSelector('.screenshot-card >> nth=1');
    assert.equal(await page.locator('.screenshot-grid').count(), 1);
    assert.deepEqual(
      (await page.locator('.screenshot-card').evaluateAll((cards) => cards.map((c) => c.dataset.instance))).sort(),
      [ids.Survival, ids.Creative].sort(),
    );
    // The pictures come from disk through the asset protocol.
    await waitFor(
      () => page.evaluate(() => [...document.querySelectorAll('.screenshot-card img')].every((img) => img.complete && img.naturalWidth === 2)),
      'both pictures loaded',
    );
    const card = page.locator(`.screenshot-card[data-instance="${ids.Creative}"]`);
    await card.locator('button[aria-label="Open screenshot"]').click();
    await card.locator('button:has-text("Open folder")').click();
    assert.deepEqual(opened, [
      ['open_screenshot', { id: ids.Creative, name: 'base.png' }],
      ['open_instance_folder', { id: ids.Creative, folder: 'screenshots' }],
    ]);
    await page.close();

    // The time under each picture is written in the window's language, not the browser's.
    const { page: russian } = await openApp(browser, host, () => localStorage.setItem('pellix-language', 'ru'));
    await russian.click('[data-nav="screenshots"]');
    await russian.waitForSelector('.screenshot-card time');
    const shown = await russian.locator('.screenshot-card time').first().textContent();
    assert.match(shown, /^\d{2}\.\d{2}\.\d{4}, \d{1,2}:\d{2}:\d{2}$/);
    await russian.close();
  });

  test('names what each finished operation was on the Downloads page', async () => {
    const launched = await invoke(host, 'launch_instance', { id: ids.Creative, taskId: randomUUID() });
    assert.ok(Number.isInteger(launched.ok), JSON.stringify(launched));
    assert.deepEqual(await invoke(host, 'stop_instance', { id: ids.Creative, force: true }), { ok: null });
    const { page } = await openApp(browser, host, () => localStorage.setItem('pellix-language', 'en'));
    await page.click('[data-nav="downloads"]');
    await page.waitForSelector('.activity-recent .activity-task[data-status="completed"]');
    const rows = await page
      .locator('.activity-recent .activity-task')
      .evaluateAll((cards) => cards.map((c) => `${c.querySelector('.activity-task-title').textContent} — ${c.querySelector('.activity-task-status').textContent}`));
    assert.ok(rows.includes('Creative — Installation · Completed'), rows.join('\n'));
    assert.ok(rows.includes('Creative — Game launch · Completed'), rows.join('\n'));
    assert.ok(rows.includes('Survival — Game launch · Failed'), rows.join('\n'));
    assert.equal(rows.filter((row) => row === 'Creative — Installation · Completed').length, 1, rows.join('\n'));
    await page.close();
  });

  test('shows the feed in Russian and clears it only when Clear succeeds', async () => {
    const { page, consoleLines } = await openApp(browser, host, () => localStorage.setItem('pellix-language', 'ru'));
    await page.click('[data-nav="activity"]');
    const added = page.locator('.recent-event[data-kind="account_added"]');
    await added.waitFor();
    assert.equal(await added.locator('strong').textContent(), 'Аккаунт добавлен');
    assert.equal(await added.locator('small').textContent(), 'Добавлен аккаунт Steve');
    const messages = await page.locator('.recent-event small').allTextContents();
    assert.deepEqual(messages.filter((m) => /^(Added|Removed) account |^(Installed|Updated|Enabled|Disabled|Removed|Rolled back)\b/.test(m)), []);
    const before = await page.locator('.recent-event').count();
    const dialog = '.clear-activity-dialog[open]';

    // Cancel leaves everything as it was.
    await page.click('.recent-activity-head button:has-text("Очистить историю")');
    await page.waitForSelector(dialog);
    assert.equal(await page.textContent(`${dialog} h3`), 'Очистить историю активности?');
    assert.equal(await page.textContent(`${dialog} .runtime-body p`), 'Логи игры и файлы экземпляров сохранятся.');
    await page.click(`${dialog} button:has-text("Отмена")`);
    await page.waitForSelector('.clear-activity-dialog', { state: 'detached' });
    assert.equal(await page.locator('.recent-event').count(), before);

    // A clear that the backend cannot save keeps the dialog and the feed; the bridge reports it.
    await page.route(/\/invoke\/clear_activity$/, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ error: { code: 'storage', message: 'Could not write settings.json' } }) }),
    );
    await page.click('.recent-activity-head button:has-text("Очистить историю")');
    await page.click(`${dialog} .primary-button`);
    await page.waitForSelector('dialog.problem-dialog[open], .toast');
    assert.equal(await page.locator(dialog).count(), 1);
    await waitFor(async () => !(await page.isDisabled(`${dialog} .primary-button`)), 'Clear offered again');
    assert.equal(await page.locator('.recent-event').count(), before);
    assert.ok(JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8')).activity.length > 0);
    await page.unroute(/\/invoke\/clear_activity$/);
    const problem = page.locator('dialog.problem-dialog[open]');
    if (await problem.count()) {
      await page.keyboard.press('Escape');
      await problem.waitFor({ state: 'detached' });
    }

    // Clear empties the feed here and in the backend.
    await page.click(`${dialog} .primary-button`);
    await page.waitForSelector('.clear-activity-dialog', { state: 'detached' });
    await page.waitForSelector('.recent-activity .activity-note:has-text("Здесь появятся события Pellix.")');
    assert.equal(await page.isDisabled('.recent-activity-head button'), true);
    assert.deepEqual(JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8')).activity, []);
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
    await page.close();
  });
});
