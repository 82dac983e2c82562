// The interface in an ordinary browser, without the desktop shell (the page served by
// pellix-testhost, with the shell's script kept from installing itself): the remembered modpacks on
// Home and in the Library, their project pages and rich text, and an installation refused with its
// error toast, its line on Downloads and Escape.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, startTestHost, waitFor } from './harness.mjs';

const project = (id, title, patch = {}) => ({
  project_id: id,
  id,
  slug: id,
  project_type: 'modpack',
  title,
  description: `${title}, made for the tests.`,
  categories: ['adventure'],
  versions: ['1.21.1'],
  downloads: 1200,
  follows: 30,
  icon_url: null,
  body: `## About **${title}**`,
  gallery: [],
  ...patch,
});
const remembered = [
  { ...project('first-pack', 'First Pack'), provider: 'modrinth', instance_path: '/x/first', version_id: 'f1', version_name: '1.0', installed_at: '2025-01-01T00:00:00Z' },
  { ...project('second-pack', 'Second Pack'), provider: 'modrinth', instance_path: '/x/second', version_id: 's1', version_name: '2.0', installed_at: '2025-02-01T00:00:00Z' },
];
const catalogue = [project('first-pack', 'First Pack'), project('fresh-pack', 'Fresh Pack')];
const versions = [{ id: 'v1', version_number: '1.0', game_versions: ['1.21.1'], loaders: ['fabric'], files: [{ filename: 'pack.mrpack', url: 'https://cdn.modrinth.com/data/pack.mrpack', primary: true }] }];

describe('the interface outside the desktop window', () => {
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

  // A page in browser mode: the shell's script finds `__PELLIX__` taken and leaves the page alone.
  // `markdown` decides what happens to the rich-text renderer's chunk.
  async function openPreview(markdown = (route) => route.continue()) {
    const opened = await openPage(browser);
    const { page } = opened;
    await page.addInitScript((packs) => {
      Object.defineProperty(window, '__PELLIX__', { value: { isShell: false } });
      localStorage.setItem('pellix-language', 'en');
      localStorage.setItem('pellix-library', JSON.stringify(packs));
      localStorage.setItem('pellix-visual', JSON.stringify({ showCommunity: false }));
    }, remembered);
    await page.route('https://api.modrinth.com/**', (route) => {
      const path = new URL(route.request().url()).pathname.replace(/^\/v2\//, '');
      const json = (value, status = 200) =>
        route.fulfill({ status, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(value) });
      if (path === 'search') return json({ hits: catalogue, total_hits: catalogue.length });
      if (path.startsWith('tag/')) return json([]);
      const found = /^project\/([^/]+)(\/version)?$/.exec(path);
      const record = found && [...catalogue, ...remembered].find((p) => p.project_id === found[1]);
      if (!record) return json({ error: 'not_found' }, 404);
      return json(found[2] ? versions : record);
    });
    await page.route(/\/assets\/Markdown-[^/]*\.js$/, markdown);
    await page.goto(`${host.url}?token=${host.token}`);
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => window.__PELLIX__.isShell), false);
    return opened;
  }

  test('Home offers the remembered modpacks, newest first, and opens the Library from them', async () => {
    const { page } = await openPreview();
    const open = page.getByRole('button', { name: /^Open in library — / });
    await open.first().waitFor();
    assert.deepEqual(await open.evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label'))), [
      'Open in library — Second Pack',
      'Open in library — First Pack',
    ]);
    assert.equal(await page.getByText('Second Pack, made for the tests.').count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Play', exact: true }).count(), 0);
    await open.first().click();
    await page.getByRole('heading', { name: /^Library 2 installed instances$/ }).waitFor();
    await page.close();
  });

  test('a Library card opens its project page; its rich text says Loading until the renderer arrives', async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const { page } = await openPreview(async (route) => {
      await held;
      await route.continue();
    });
    await page.getByRole('navigation').getByRole('button', { name: 'Library' }).click();
    await page.getByRole('button', { name: 'First Pack', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'First Pack' }).waitFor();
    const loading = page.getByRole('status').filter({ hasText: /^Loading$/ });
    await loading.first().waitFor();
    release();
    await page.getByRole('heading', { name: 'About First Pack' }).waitFor();
    assert.equal(await loading.count(), 0);
    await page.close();
  });

  test('rich text whose renderer cannot be loaded says so', async () => {
    const { page } = await openPreview((route) => route.abort());
    await page.getByRole('navigation').getByRole('button', { name: 'Library' }).click();
    await page.getByRole('button', { name: 'Second Pack', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Second Pack' }).waitFor();
    await page.getByRole('alert').filter({ hasText: 'This text could not be shown. Restart Pellix to try again.' }).waitFor();
    assert.equal(await page.getByRole('status').filter({ hasText: /^Loading$/ }).count(), 0);
    await page.close();
  });

  test('a refused installation: one error toast, its line on Downloads, and Escape dismisses it before the project', async () => {
    const { page, consoleLines } = await openPreview();
    await page.getByRole('navigation').getByRole('button', { name: 'Discover' }).click();
    await page.getByRole('button', { name: 'Fresh Pack', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Fresh Pack' }).waitFor();
    await page.getByRole('button', { name: 'Install', exact: true }).click();
    const toast = page.getByRole('alert').filter({ hasText: 'Installation failed' });
    await toast.waitFor();
    assert.equal(await page.getByRole('alert').filter({ hasText: 'Open Pellix in its desktop window to install modpacks.' }).count(), 1);
    // Escape takes the toast first; the project page stays until the next press.
    await page.keyboard.press('Escape');
    await toast.waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('heading', { level: 1, name: 'Fresh Pack' }).count(), 1);
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { level: 1, name: 'Discover' }).waitFor();

    // Refused again from the card; Downloads tells of it while the toast is up.
    await page.locator('article', { has: page.getByRole('button', { name: 'Fresh Pack', exact: true }) }).getByRole('button', { name: 'Install' }).click();
    await toast.waitFor();
    await page.getByRole('navigation').getByRole('button', { name: 'Downloads' }).click();
    await page.getByRole('heading', { name: 'All caught up' }).waitFor();
    const line = page.locator('.downloads-page').getByRole('alert');
    await waitFor(async () => (await line.count()) === 1, 'the failure line');
    assert.equal(await line.innerText(), 'Installation failed Open Pellix in its desktop window to install modpacks.');
    await page.keyboard.press('Escape');
    await toast.waitFor({ state: 'detached' });
    assert.equal(await line.count(), 0);
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
    await page.close();
  });
});
