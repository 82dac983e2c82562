// The Library's instances in headless Chromium against the real backend in pellix-testhost, with
// pellix-test-mirror publishing the game and a loopback Modrinth publishing a modpack: launch
// arguments typed line by line in the instance editor, its game logs, the way from Home into an
// instance, the Content link, the pack's icon borrowed from its project, Check updates, and the
// presence context while browsing Discover.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invoke, launchBrowser, openPage, startMirror, startTestHost, waitFor } from './harness.mjs';
import { startModrinth } from './modrinth_stand_in.mjs';

// A 2×2 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);
const PACK = 'MeAdOw01';
const PACK_ICON = 'https://cdn.modrinth.com/data/MeAdOw01/icon.png';
const dependencies = { minecraft: '1.21.1', 'fabric-loader': '0.16.5' };

describe('instances from the window', () => {
  let mirror;
  let modrinth;
  let host;
  let browser;
  let page;
  let consoleLines;
  let survival;
  const packIds = [];
  const projectLookups = [];
  const presence = [];

  const record = (id) => JSON.parse(readFileSync(join(host.data, 'instances', id, 'instance.json'), 'utf8'));
  const card = (name) => page.getByRole('article').filter({ has: page.getByText(name, { exact: true }) });
  const surface = (name) => page.getByRole('complementary', { name: `Instance settings — ${name}` });
  // The problem dialog is the only dialog these tests can meet.
  const problem = () => page.getByRole('dialog');

  before(async () => {
    mirror = await startMirror();
    modrinth = await startModrinth();
    host = await startTestHost({ args: modrinth.hostArgs(mirror) });
    // The start-up check for pack updates would run on its own; this suite presses the button.
    const { settings } = (await invoke(host, 'backend_snapshot', { localOnly: true })).ok;
    assert.deepEqual(await invoke(host, 'save_backend_settings', { settings: { ...settings, update_checks: false } }), { ok: null });
    const made = await invoke(host, 'create_instance', { name: 'Survival', minecraft: '1.21.1', loader: 'vanilla', loaderVersion: null });
    assert.equal(made.ok?.status, 'ready', JSON.stringify(made));
    survival = made.ok.id;
    // Two instances of one pack, from two of its versions.
    for (const [version, number, name] of [['VeRsIoN1', '1.0.0', 'Meadow'], ['VeRsIoN0', '0.9.0', 'Meadow again']]) {
      modrinth.publishPack({ project: PACK, version, number, dependencies, files: {}, overrides: {} });
      const installed = await invoke(host, 'install_modpack', { projectId: PACK, versionId: version, name });
      assert.ok(installed.ok, JSON.stringify(installed));
    }
    const packs = (await invoke(host, 'backend_snapshot', { localOnly: true })).ok.instances.filter((i) => i.project_id === PACK);
    assert.deepEqual(packs.map((i) => i.name).sort(), ['Meadow', 'Meadow again']);
    packIds.push(...packs.map((i) => i.id));
    assert.deepEqual(packIds.map((id) => [record(id).provider, record(id).project_id, record(id).icon ?? null]), [
      ['modrinth', PACK, null],
      ['modrinth', PACK, null],
    ]);

    browser = await launchBrowser();
    ({ page, consoleLines } = await openPage(browser));
    // The page's own Modrinth requests: the pack's project, whose icon the CDN serves.
    await page.route('https://api.modrinth.com/**', (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === `/v2/project/${PACK}`) projectLookups.push(path);
      const found = path === `/v2/project/${PACK}`;
      route.fulfill({
        status: found ? 200 : 404,
        contentType: 'application/json',
        headers: { 'access-control-allow-origin': '*' },
        body: JSON.stringify(found ? { id: PACK, project_id: PACK, title: 'Meadow Pack', project_type: 'modpack', icon_url: PACK_ICON } : { error: 'not_found' }),
      });
    });
    await page.route('https://cdn.modrinth.com/**', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PNG }));
    page.on('request', (request) => {
      if (request.url().endsWith('/invoke/discord_presence_context')) presence.push(JSON.parse(request.postData()).view);
    });
    await page.addInitScript(() => localStorage.setItem('pellix-language', 'en'));
    await page.goto(`${host.url}?token=${host.token}`);
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await modrinth?.stop();
    await mirror?.stop();
  });

  test("Home's Open in library opens that instance in the Library", async () => {
    await page.getByRole('button', { name: 'Open in library — Survival' }).click();
    await surface('Survival').waitFor();
    assert.equal(await page.getByRole('textbox', { name: 'Name' }).inputValue(), 'Survival');
    // Taken once: the Library's own entry starts at the overview again.
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    await surface('Survival').waitFor({ state: 'detached' });
    await page.getByRole('navigation').getByRole('button', { name: 'Home' }).click();
    await page.getByRole('navigation').getByRole('button', { name: 'Library' }).click();
    await page.getByRole('heading', { name: 'All instances' }).waitFor();
    assert.equal(await page.getByRole('complementary', { name: /^Instance settings/ }).count(), 0);
  });

  test('JVM arguments typed line by line are saved as separate arguments', async () => {
    await card('Survival').getByRole('button', { name: 'Details' }).click();
    await surface('Survival').waitFor();
    const jvm = page.getByRole('textbox', { name: 'JVM arguments — one per line' });
    await jvm.click();
    await page.keyboard.type('-Xmx2G');
    await page.keyboard.press('Enter');
    await page.keyboard.type('-Dfoo=1');
    assert.equal(await jvm.inputValue(), '-Xmx2G\n-Dfoo=1');
    // The saved record comes back in the snapshot the save reloads, and it replaces the working copy;
    // the next test types into the editor only once that has happened.
    const reloaded = page.waitForResponse((r) => r.url().endsWith('/invoke/backend_snapshot'));
    await page.getByRole('button', { name: 'Save' }).click();
    await reloaded;
    await waitFor(() => record(survival).overrides?.jvm_args?.length > 0, 'the saved arguments');
    assert.deepEqual(record(survival).overrides.jvm_args, ['-Xmx2G', '-Dfoo=1']);
    assert.equal(await jvm.inputValue(), '-Xmx2G\n-Dfoo=1');
    assert.equal(await problem().count(), 0);
  });

  test('game arguments the backend refuses are not saved and stay as typed', async () => {
    const game = page.getByRole('textbox', { name: 'Game arguments — one per line' });
    await game.click();
    await page.keyboard.type('--username');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Notch');
    const answered = page.waitForResponse((r) => r.url().endsWith('/invoke/update_instance'));
    await page.getByRole('button', { name: 'Save' }).click();
    const reply = JSON.parse((await (await answered).body()).toString());
    assert.equal(reply.error?.message, 'Identity arguments are managed by the selected account', JSON.stringify(reply));
    // The refusal is reported, and the lines stay as typed.
    await problem().waitFor();
    // The dialog says why, not only that no cause was given.
    assert.equal(await page.textContent('.problem-dialog .error-message'), 'Identity arguments are managed by the selected account');
    await problem().getByRole('button', { name: 'Close', exact: true }).last().click();
    await problem().waitFor({ state: 'detached' });
    assert.equal(await game.inputValue(), '--username\nNotch');
    assert.equal(record(survival).overrides.game_args ?? null, null);
  });

  test('a refused save names its reason, in English and in Russian', async () => {
    const editor = '.instance-editor';
    await page.fill(`${editor} textarea[name="game_args"]`, '');
    const cases = [
      ['input[name="width"]', '300', 'Resolution is too small', 'Слишком маленькое разрешение'],
      ['input[name="name"]', '', 'Instance name required', 'Укажите название экземпляра'],
      ['textarea[name="game_args"]', '--uuid\n0000', 'Identity arguments are managed by the selected account', 'Аргументы с данными игрока задаёт выбранный аккаунт'],
    ];
    const saved = JSON.stringify(record(survival));
    for (const language of ['en', 'ru']) {
      if (language === 'ru') {
        await page.click('.language-button');
        await page.click('dialog.settings-window[open] .language-choice [role="radio"]:has-text("Русский")');
        await page.keyboard.press('Escape');
        await page.waitForSelector('dialog.settings-window', { state: 'detached' });
      }
      for (const [field, value, english, russian] of cases) {
        const before = await page.inputValue(`${editor} ${field}`);
        await page.fill(`${editor} ${field}`, value);
        await page.click(`${editor} .editor-save`);
        await page.waitForSelector('dialog.problem-dialog[open]');
        assert.equal(await page.textContent('.problem-dialog .error-message'), language === 'en' ? english : russian, `${language}: ${field}`);
        await page.click('.problem-dialog .dialog-actions .quiet-button');
        await page.waitForSelector('dialog.problem-dialog', { state: 'detached' });
        // Nothing was saved, and the typed value stays.
        assert.equal(await page.inputValue(`${editor} ${field}`), value);
        await page.fill(`${editor} ${field}`, before);
      }
    }
    assert.equal(JSON.stringify(record(survival)), saved);
    await page.click('.language-button');
    await page.click('dialog.settings-window[open] .language-choice [role="radio"]:has-text("English")');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.settings-window', { state: 'detached' });
  });

  test("Game logs shows the instance's own sessions in the log viewer", async () => {
    // A finished session of this instance and one of another, as the game's output task writes them.
    const logs = (id) => join(host.data, 'instances', id, 'logs');
    mkdirSync(logs(survival), { recursive: true });
    writeFileSync(join(logs(survival), 'pellix-1766900000.log'), '[12:00:01] [Render thread/INFO]: Survival says hello\n');
    mkdirSync(logs(packIds[0]), { recursive: true });
    writeFileSync(join(logs(packIds[0]), 'pellix-1766900100.log'), '[12:00:02] [Render thread/INFO]: Meadow says hello\n');
    const viewer = page.getByRole('log', { name: 'Game log output' });
    assert.equal(await viewer.count(), 0);
    // The second "Game logs" of the editor: the first opens the folder.
    await page.getByRole('button', { name: 'Game logs' }).nth(1).click();
    await viewer.getByText('Survival says hello').waitFor();
    const sessions = page.getByRole('combobox', { name: 'Game session' });
    assert.match(await sessions.innerText(), /^Survival · Minecraft 1\.21\.1 · /);
    assert.equal(await page.getByText('Meadow says hello').count(), 0);
    await page.getByRole('button', { name: 'Game logs' }).nth(1).click();
    await viewer.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    await surface('Survival').waitFor({ state: 'detached' });
  });

  test("a card's Content opens browse mode; the surface's Content tab opens the installed view", async () => {
    await card('Survival').getByRole('button', { name: 'Content' }).click();
    const content = surface('Survival');
    await content.getByRole('button', { name: 'Installed' }).waitFor();
    await content.getByRole('tab', { name: 'Instance settings' }).click();
    await content.getByRole('tab', { name: 'Content' }).click();
    await content.getByRole('button', { name: 'Browse content' }).waitFor();
    await content.getByRole('button', { name: 'Close', exact: true }).click();
    await content.waitFor({ state: 'detached' });
  });

  test("a pack instance without an icon shows its project's icon, looked up once for both", async () => {
    // Compact cards show no art.
    await page.getByRole('combobox', { name: 'Instance card layout' }).click();
    await page.getByRole('option', { name: 'Comfortable' }).click();
    for (const name of ['Meadow', 'Meadow again'])
      await card(name).locator(`img[src="${PACK_ICON}"]`).waitFor();
    assert.deepEqual(projectLookups, [`/v2/project/${PACK}`]);
    // An instance from no provider keeps its placeholder.
    assert.equal(await card('Survival').locator('img').count(), 0);
  });

  test('Check updates marks the packs that have a newer version, and survives an unreachable list', async () => {
    const badge = (name) => card(name).getByText('Update available', { exact: true });
    const check = async () => {
      const answered = page.waitForResponse((r) => r.url().endsWith('/invoke/check_modpack_updates'));
      await page.getByRole('button', { name: 'Check updates' }).click();
      const body = JSON.parse((await (await answered).body()).toString());
      assert.ok('ok' in body, JSON.stringify(body));
      return body.ok;
    };
    // The provider answers nonsense: nothing is marked and nothing is reported as a problem.
    modrinth.put(`/v2/project/${PACK}/version`, 'not json');
    await check();
    await page.waitForTimeout(300);
    assert.equal(await badge('Meadow').count(), 0);
    assert.equal(await problem().count(), 0);

    modrinth.publishPack({ project: PACK, version: 'VeRsIoN2', number: '1.1.0', dependencies, files: {}, overrides: {} });
    modrinth.put(`/v2/project/${PACK}/version`, [
      { id: 'VeRsIoN2', version_number: '1.1.0', version_type: 'release', date_published: '2026-02-01T00:00:00Z', game_versions: ['1.21.1'], loaders: ['fabric'] },
      { id: 'VeRsIoN1', version_number: '1.0.0', version_type: 'release', date_published: '2026-01-01T00:00:00Z', game_versions: ['1.21.1'], loaders: ['fabric'] },
    ]);
    await check();
    await badge('Meadow').waitFor();
    await badge('Meadow again').waitFor();
    assert.equal(await badge('Survival').count(), 0);
    assert.deepEqual(packIds.map((id) => record(id).update_available), [true, true]);
  });

  test('the presence context follows the provider and content type Discover shows', async () => {
    const last = () => presence.at(-1);
    await page.getByRole('navigation').getByRole('button', { name: 'Discover' }).click();
    await waitFor(() => last()?.kind === 'discover', 'the Discover context');
    assert.deepEqual([last().provider, last().category], ['modrinth', 'modpack']);
    await page.getByRole('tab', { name: 'Mods' }).click();
    await waitFor(() => last()?.category === 'mod', 'the Mods context');
    assert.deepEqual([last().kind, last().provider, last().projectName], ['discover', 'modrinth', '']);
    await page.getByRole('combobox', { name: 'Provider' }).click();
    await page.getByRole('option', { name: 'CurseForge · unavailable' }).click();
    await waitFor(() => last()?.provider === 'curseforge', 'the CurseForge context');
    assert.equal(last().kind, 'discover');
  });

  test('nothing broke the policy or the page', async () => {
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.deepEqual(consoleLines.filter((line) => /Content Security Policy|pageerror/i.test(line)), []);
  });
});
