// The Library and New instance dialog in headless Chromium against the real backend in
// pellix-testhost, with pellix-test-mirror publishing the game and the loaders: a new user creates a
// vanilla and a Fabric instance from the window, presses Play, reads the game's output in Game Logs,
// stops it and sees it exit.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invoke, launchBrowser, openPage, request, startMirror, startTestHost } from './harness.mjs';

// A small Modrinth pack: only its index, for a Fabric game the mirror publishes.
function writePack(dir) {
  const index = { formatVersion: 1, game: 'minecraft', versionId: '2.1.0', name: 'Meadow Pack', files: [], dependencies: { minecraft: '1.21.1', 'fabric-loader': '0.16.5' } };
  writeFileSync(join(dir, 'modrinth.index.json'), JSON.stringify(index));
  execFileSync('zip', ['-q', 'meadow.mrpack', 'modrinth.index.json'], { cwd: dir });
  return join(dir, 'meadow.mrpack');
}

describe('the Library from the window', () => {
  let mirror;
  let host;
  let browser;
  let page;
  let consoleLines;
  let packs;
  before(async () => {
    mirror = await startMirror();
    host = await startTestHost({ args: mirror.hostArgs });
    browser = await launchBrowser();
    ({ page, consoleLines } = await openPage(browser));
    await page.addInitScript(() => localStorage.setItem('pellix-language', 'en'));
    await page.goto(`${host.url}?token=${host.token}`);
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
    await page.click('[data-nav="library"]');
    await page.waitForSelector('.page-library .library-empty');
  });
  after(async () => {
    if (packs) rmSync(packs, { recursive: true, force: true });
    await browser?.close();
    await host?.stop();
    await mirror?.stop();
  });

  const record = (id) => JSON.parse(readFileSync(join(host.data, 'instances', id, 'instance.json'), 'utf8'));
  const dialog = '.new-instance-dialog[open]';

  async function choose(label, option) {
    await page.click(`${dialog} .glass-select-trigger[aria-label="${label}"]`);
    await page.click(`.glass-select-popup[open] .glass-select-option:has(span:text-is("${option}"))`);
    await page.waitForSelector('.glass-select-popup', { state: 'detached' });
  }

  async function openDialog() {
    await page.click('.library-new');
    await page.waitForSelector(dialog);
    // The versions arrive, the first is chosen, and the loader check for it ends.
    await page.waitForSelector(`${dialog} .glass-select-trigger[aria-label="Minecraft version"]:has-text("1.21.1")`);
    await loadersOffered(['vanilla', 'fabric', 'quilt']);
  }

  // The mirror publishes Fabric and Quilt; Forge's and NeoForge's hosts are not mapped, so their
  // queries fail and the dialog offers to check again.
  async function loadersOffered(expected) {
    await page.waitForFunction(
      ([selector, wanted]) => {
        const form = document.querySelector(selector);
        const trigger = form?.querySelector('.glass-select-trigger[aria-label="Loader"]');
        if (!form || !trigger || trigger.disabled || form.querySelector('.loader-checking')) return false;
        const values = [...trigger.closest('.glass-select').querySelectorAll('option')].map((o) => o.value);
        return JSON.stringify(values) === JSON.stringify(wanted);
      },
      [dialog, expected],
    );
  }

  async function create(name) {
    await page.fill(`${dialog} input[name="name"]`, name);
    // Enter twice: one creation.
    await page.press(`${dialog} input[name="name"]`, 'Enter');
    await page.press(`${dialog} input[name="name"]`, 'Enter').catch(() => {});
    // The dialog closes once the instance is ready; a failure stays inside it and is reported here.
    await page.waitForFunction(
      () => !document.querySelector('.new-instance-dialog') || document.querySelector('.new-instance-dialog form.runtime-create > .inline-error'),
      null,
      { timeout: 60000 },
    );
    const failure = page.locator('.new-instance-dialog form.runtime-create > .inline-error');
    assert.equal(await failure.count(), 0, (await failure.count()) ? await failure.innerText() : '');
    const card = page.locator('.instance-card.instance-created');
    await card.waitFor();
    return { card, id: await card.getAttribute('data-instance-id') };
  }

  test('creates a vanilla instance and a Fabric instance from New instance', async () => {
    await openDialog();
    assert.equal(await page.textContent(`${dialog} .primary-button[type="submit"]`), 'New instance');
    assert.match(await page.textContent(`${dialog} .loader-failures`), /Retry loader check/);
    assert.equal(await page.isDisabled(`${dialog} .primary-button[type="submit"]`), true, 'no name yet');
    await page.fill(`${dialog} input[name="name"]`, '   ');
    assert.equal(await page.isDisabled(`${dialog} .primary-button[type="submit"]`), true, 'a name of blanks');
    const vanilla = await create('Survival');
    assert.equal(await vanilla.card.locator('.instance-version').textContent(), 'Minecraft 1.21.1 · Vanilla');
    assert.equal(await vanilla.card.locator('.instance-summary').textContent(), 'Less than a minute');
    assert.equal(record(vanilla.id).status, 'ready');

    await openDialog();
    // Fabric has versions for 1.21.1 only: choosing it, then 1.20.1, falls back to Vanilla.
    await choose('Loader', 'Fabric');
    await page.waitForSelector(`${dialog} .glass-select-trigger[aria-label="Loader version"]:has-text("0.16.5")`);
    await choose('Minecraft version', '1.20.1');
    await loadersOffered(['vanilla']);
    assert.equal(await page.textContent(`${dialog} .glass-select-trigger[aria-label="Loader"]`), 'Vanilla');
    assert.equal(await page.locator(`${dialog} .glass-select-trigger[aria-label="Loader version"]`).count(), 0);
    await choose('Minecraft version', '1.21.1');
    await loadersOffered(['vanilla', 'fabric', 'quilt']);
    await choose('Loader', 'Fabric');
    // The newest loader version is offered first; the mirror publishes its files.
    assert.equal(await page.textContent(`${dialog} .glass-select-trigger[aria-label="Loader version"]`), '0.16.5');
    const fabric = await create('Fabric world');
    assert.equal(await fabric.card.locator('.instance-version').textContent(), 'Minecraft 1.21.1 · Fabric 0.16.5');
    assert.deepEqual([record(fabric.id).loader, record(fabric.id).loader_version], ['fabric', '0.16.5']);
    assert.equal(await page.locator('.instance-card').count(), 2);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  });

  test('the main road: Play starts the game, its output is read in Game Logs, Stop ends it and the exit shows', async () => {
    assert.equal((await invoke(host, 'create_local_account', { username: 'Steve' })).ok.username, 'Steve');
    const card = page.locator('.instance-card', { has: page.locator('strong:text-is("Survival")') });
    const play = card.locator('.instance-play');
    // A double press starts one game: a second launch would meet the busy instance and be reported.
    await play.dblclick();
    await page.waitForSelector('.instance-card .instance-status-word.running, dialog.problem-dialog[open]', { timeout: 60000 });
    assert.equal(await page.locator('dialog.problem-dialog[open]').count(), 0, 'no problem reported');
    assert.equal(await card.locator('.instance-status-word').textContent(), 'Running');
    assert.equal(await play.getAttribute('aria-label'), 'Stop game');
    assert.equal(await card.locator('.instance-repair').isDisabled(), true);

    // The game's output is read in the game-log viewer, not on the Library's overview.
    await page.click('[data-nav="activity"]');
    await page.click('.activity-tabs button:has-text("Game Logs")');
    // The stand-in game writes its arguments and then READY, and plays until it is stopped.
    await page.waitForSelector('.game-log-viewer .log-line:has-text("READY")', { timeout: 60000 });
    // The player's name among the game's arguments: the viewer finds it.
    await page.fill('.log-search input', 'ARG Steve');
    await page.waitForSelector('.log-line:has-text("ARG Steve")');
    await page.fill('.log-search input', '');
    assert.equal(await page.textContent('.log-status'), 'Game running');
    await page.click('[data-nav="library"]');
    await card.waitFor();
    assert.equal(await page.locator('.page-library').getByText('READY', { exact: true }).count(), 0);

    await play.click();
    await card.locator('.instance-play[aria-label="Play"]').waitFor({ timeout: 30000 });
    assert.equal(await card.locator('.instance-status').count(), 0);
    assert.equal(await play.isEnabled(), true);
    await page.click('[data-nav="activity"]');
    await page.click('.activity-tabs button:has-text("Game Logs")');
    await page.waitForSelector('.log-status:text-is("Finished")', { timeout: 30000 });
    await page.click('[data-nav="library"]');
    await page.waitForSelector('.page-library .instance-card');
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
  });

  test('imports a pack after its preview; a cancelled choice keeps the form', async () => {
    packs = mkdtempSync(join(tmpdir(), 'pellix-packs-'));
    const path = writePack(packs);
    await openDialog();
    await page.fill(`${dialog} input[name="name"]`, 'Typed');
    await request(host, 'POST', '/dialog', { body: 'null' });
    await page.click(`${dialog} .runtime-create-source .quiet-button`);
    await page.waitForSelector(`${dialog} .runtime-create-source .quiet-button:text-is("Import .mrpack"):not([disabled])`);
    assert.equal(await page.locator(`${dialog} .mrpack-preview`).count(), 0);
    assert.equal(await page.inputValue(`${dialog} input[name="name"]`), 'Typed');

    await request(host, 'POST', '/dialog', { body: JSON.stringify(path) });
    await page.click(`${dialog} .runtime-create-source .quiet-button`);
    await page.waitForSelector(`${dialog} .mrpack-preview`);
    assert.equal(await page.inputValue(`${dialog} input[name="name"]`), 'Meadow Pack');
    assert.deepEqual((await page.locator(`${dialog} .mrpack-preview > *`).allTextContents()).map((t) => t.trim()), [
      'Meadow Pack',
      'Minecraft 1.21.1 · fabric 0.16.5 · 2.1.0',
      '0 files · 0.0 MB',
      path,
    ]);
    assert.equal(await page.locator(`${dialog} .glass-select-trigger[aria-label="Minecraft version"]`).count(), 0);
    assert.equal(await page.textContent(`${dialog} .primary-button[type="submit"]`), 'Import and prepare');
    const { card, id } = await create('Meadow');
    assert.equal(await card.locator('.instance-version').textContent(), 'Minecraft 1.21.1 · Fabric 0.16.5');
    assert.equal(await card.locator('.instance-summary').textContent(), '2.1.0 · Less than a minute');
    assert.equal(record(id).provider, 'mrpack');
  });

  test('the instance surface: Escape closes a dialog first, then the surface; Cancel deletes nothing', async () => {
    const card = page.locator('.instance-card', { has: page.locator('strong:text-is("Survival")') });
    await card.locator('.instance-details').click();
    await page.waitForSelector('aside.instance-surface[aria-label="Instance settings — Survival"]');
    assert.equal(await page.inputValue('.instance-editor input[name="name"]'), 'Survival');
    await page.click('.editor-delete');
    await page.waitForSelector('.delete-instance-dialog[open]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.delete-instance-dialog', { state: 'detached' });
    assert.equal(await page.locator('aside.instance-surface').count(), 1);
    await page.click('.editor-delete');
    await page.click('.delete-instance-dialog .quiet-button:text-is("Cancel")');
    await page.waitForSelector('.delete-instance-dialog', { state: 'detached' });
    await page.keyboard.press('Escape');
    await page.waitForSelector('aside.instance-surface', { state: 'detached' });
    // Nothing was sent: no problem to report, and the instance is still there.
    assert.equal(await page.locator('dialog.problem-dialog').count(), 0);
    assert.ok(record(await card.getAttribute('data-instance-id')).name === 'Survival');
  });

  test('filters: search, favourites and the empty text', async () => {
    await page.fill('.library-search', 'FABRIC');
    assert.deepEqual(await page.locator('.instance-card strong').allTextContents(), ['Fabric world']);
    await page.click('.library-favorites');
    await page.waitForSelector('.library-empty:has-text("Your Minecraft instances will appear here")');
    await page.click('.library-favorites');
    await page.fill('.library-search', '');
    assert.equal(await page.locator('.instance-card').count(), 3);
  });

  test('Home greets the player and offers the instances to continue', async () => {
    await page.click('[data-nav="home"]');
    await page.waitForSelector('.page-home .continuation-card');
    assert.match(await page.textContent('.topbar h1'), /^Good (morning|afternoon|evening|night), Steve$/);
    // Their order follows times in whole seconds, which this quick run shares; the logic tests own it.
    const titles = await page.locator('.continuation-card .continue-text strong').allTextContents();
    assert.deepEqual([...titles].sort(), ['Fabric world', 'Meadow', 'Survival']);
    assert.deepEqual(await page.locator('.continuation-card .continue-play').allTextContents(), ['Play', 'Play', 'Play']);
  });
});
