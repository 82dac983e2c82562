// The content manager in headless Chromium against the real backend in pellix-testhost, over a real
// Fabric instance made from pellix-test-mirror's game: switching mods off and on, removing a library
// other mods need, rolling back from the history, files dropped on the window and inspected, and a
// Modrinth pack (from a loopback Modrinth) updated while the player's config stays.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invoke, launchBrowser, openPage, request, startMirror, startTestHost, waitFor } from './harness.mjs';
import { sha1, sha512, startModrinth, zipOf } from './modrinth_stand_in.mjs';

// A Fabric mod jar holding only its metadata.
function writeMod(dir, file, id, extra = {}) {
  const work = mkdtempSync(join(tmpdir(), 'pellix-mod-'));
  writeFileSync(join(work, 'fabric.mod.json'), JSON.stringify({ schemaVersion: 1, id, name: id, version: '1.0', ...extra }));
  execFileSync('zip', ['-q', join(dir, file), 'fabric.mod.json'], { cwd: work });
  rmSync(work, { recursive: true, force: true });
  return join(dir, file);
}

describe('the content manager from the window', () => {
  let mirror;
  let modrinth;
  let host;
  let browser;
  let page;
  let consoleLines;
  let id;
  let folder;

  const manager = '.content-manager';
  const stored = () => JSON.parse(readFileSync(join(folder, 'content.json'), 'utf8'));
  const row = (name) => page.locator(`${manager} .content-item`, { has: page.locator(`strong:text-is("${name}")`) });
  const shownNames = async () => page.locator(`${manager} .content-item strong`).allTextContents();
  const enabledOf = () => Object.fromEntries(stored().items.map((i) => [i.name, i.enabled]));

  async function choose(label, option) {
    await page.click(`${manager} .glass-select-trigger[aria-label="${label}"]`);
    await page.click(`.glass-select-popup[open] .glass-select-option:has(span:text-is("${option}"))`);
    await page.waitForSelector('.glass-select-popup', { state: 'detached' });
  }
  async function check(name) {
    await page.check(`${manager} .content-item input[type="checkbox"][aria-label="${name}"]`);
  }
  // Waits for `selector`; a problem reported by the bridge meanwhile fails with its text.
  async function settles(selector, timeout = 60000) {
    const failures = 'dialog.problem-dialog[open], .toast, .activity-task.failed';
    await page.waitForSelector(`${selector}, ${failures}`, { timeout });
    const problem = page.locator(failures);
    assert.equal(await problem.count(), 0, (await problem.count()) ? await problem.first().innerText() : '');
  }
  async function confirmDialog(selector) {
    await page.click(`${selector}[open] .content-confirm`);
    await page.waitForSelector(selector, { state: 'detached' });
  }

  before(async () => {
    mirror = await startMirror();
    modrinth = await startModrinth();
    host = await startTestHost({ args: modrinth.hostArgs(mirror) });
    const created = await invoke(host, 'create_instance', { name: 'Modded', minecraft: '1.21.1', loader: 'fabric', loaderVersion: '0.16.5' });
    assert.equal(created.ok?.status, 'ready', JSON.stringify(created));
    id = created.ok.id;
    folder = join(host.data, 'instances', id);
    writeMod(join(folder, 'mods'), 'fabric-api.jar', 'fabric-api');
    writeMod(join(folder, 'mods'), 'sodium.jar', 'sodium');
    writeMod(join(folder, 'mods'), 'lithium.jar', 'lithium');
    mkdirSync(join(folder, 'saves', 'North'), { recursive: true });
    writeFileSync(join(folder, 'saves', 'North', 'level.dat'), 'x');
    // The provider identity an installation from Modrinth records: two mods that need the API.
    assert.equal((await invoke(host, 'content_inventory', { id })).ok.items.length, 3);
    const state = stored();
    const identity = { 'fabric-api': ['P-api', []], sodium: ['P-sodium', ['P-api']], lithium: ['P-lithium', ['P-api']] };
    for (const item of state.items) {
      const [project, dependencies] = identity[item.name];
      Object.assign(item, { provider: 'modrinth', source: 'modrinth', project, provider_version: `${project}-v1`, dependencies });
    }
    writeFileSync(join(folder, 'content.json'), JSON.stringify(state, null, 2));

    browser = await launchBrowser();
    ({ page, consoleLines } = await openPage(browser));
    await page.addInitScript(() => localStorage.setItem('pellix-language', 'en'));
    await page.goto(`${host.url}?token=${host.token}`);
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
    await page.click('[data-nav="library"]');
    // The card's Content link lands in browse mode; the surface's Content tab shows what is installed.
    await page.click(`.instance-card[data-instance-id="${id}"] .instance-content`);
    await page.click('.instance-tabs [role="tab"]:text-is("Content")');
    await page.waitForSelector(`${manager} .content-item >> nth=2`);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await modrinth?.stop();
    await mirror?.stop();
  });

  test('shows the instance\'s mods and switches one off and on', async () => {
    assert.equal(await page.textContent(`${manager} .content-header h3`), 'Content — Modded');
    assert.deepEqual(await shownNames(), ['fabric-api', 'lithium', 'sodium']);
    assert.equal(await page.textContent(`${manager} .content-types [aria-pressed="true"] .content-type-count`), '3');
    assert.equal(await row('sodium').locator('.content-item-line').textContent(), '1.0 · Modrinth · Enabled');

    await row('sodium').locator('[role="switch"]').click();
    await page.waitForSelector(`${manager} .content-item.disabled-item:has(strong:text-is("sodium"))`);
    assert.equal(await row('sodium').locator('.content-item-line').textContent(), '1.0 · Modrinth · Disabled');
    assert.equal(enabledOf().sodium, false);
    assert.ok(!existsSync(join(folder, 'mods', 'sodium.jar')));

    // Two selected, one of them hidden by the filter: Disable still acts on both.
    await check('sodium');
    await check('lithium');
    await choose('All', 'Enabled');
    assert.deepEqual(await shownNames(), ['fabric-api', 'lithium']);
    assert.equal(await page.textContent(`${manager} .content-selected-count`), '2 Selected');
    await page.click(`${manager} .content-disable`);
    await waitFor(async () => (await shownNames()).length === 1, 'lithium to leave the enabled filter');
    assert.deepEqual(enabledOf(), { 'fabric-api': true, sodium: false, lithium: false });
    assert.equal(await page.textContent(`${manager} .content-selected-count`), '0 Selected');

    await choose('All', 'Disabled');
    await page.check(`${manager} .content-select-all input`);
    await page.click(`${manager} .content-enable`);
    await page.waitForSelector(`${manager} .content-empty`);
    await choose('All', 'All');
    assert.deepEqual(enabledOf(), { 'fabric-api': true, sodium: true, lithium: true });
    assert.ok(existsSync(join(folder, 'mods', 'sodium.jar')));
  });

  test('removing the library warns of the mods that need it; removing them offers it too', async () => {
    await check('fabric-api');
    await page.click(`${manager} .content-remove`);
    const dialog = '.content-confirm-dialog';
    await page.waitForSelector(`${dialog}[open]`);
    assert.equal(
      await page.textContent(`${dialog} .content-dependants`),
      'Other installed content depends on this selection. Review before removing it.: lithium, sodium',
    );
    assert.equal(await page.locator(`${dialog} .content-orphans`).count(), 0);
    await page.click(`${dialog} .quiet-button:text-is("Cancel")`);
    await page.waitForSelector(dialog, { state: 'detached' });
    assert.ok(existsSync(join(folder, 'mods', 'fabric-api.jar')), 'Cancel removes nothing');

    await page.uncheck(`${manager} .content-item input[aria-label="fabric-api"]`);
    await check('sodium');
    await check('lithium');
    await page.click(`${manager} .content-remove`);
    await page.waitForSelector(`${dialog}[open]`);
    assert.equal(await page.locator(`${dialog} .content-dependants`).count(), 0);
    assert.equal(await page.textContent(`${dialog} .content-orphans`), 'Also remove unused dependencies: fabric-api');
    assert.equal(await page.isChecked(`${dialog} .content-orphans input`), false);
    await page.check(`${dialog} .content-orphans input`);
    await confirmDialog(dialog);
    await page.waitForSelector(`${manager} .content-empty`);
    assert.deepEqual(stored().items, []);
    for (const file of ['fabric-api.jar', 'sodium.jar', 'lithium.jar']) assert.ok(!existsSync(join(folder, 'mods', file)), file);
  });

  test('rolls the last change back from the history', async () => {
    await page.click(`${manager} .content-history summary`);
    const newest = page.locator(`${manager} .content-history li`).first();
    assert.match(await newest.locator('span').textContent(), / · Removed$/);
    assert.deepEqual((await newest.locator('small').textContent()).split(', ').sort(), ['fabric-api', 'lithium', 'sodium']);
    await page.click(`${manager} .content-rollback`);
    const dialog = '.content-confirm-dialog';
    await page.waitForSelector(`${dialog}[open]`);
    assert.match(await page.textContent(`${dialog} .runtime-body p`), /^Snapshots store metadata/);
    await confirmDialog(dialog);
    await waitFor(async () => (await shownNames()).length === 3, 'the three mods to return');
    assert.match(await newest.locator('span').textContent(), / · Rolled back$/);
    for (const file of ['fabric-api.jar', 'sodium.jar', 'lithium.jar']) assert.ok(existsSync(join(folder, 'mods', file)), file);
    assert.deepEqual(
      stored().items.map((i) => [i.name, i.project]).sort(),
      [['fabric-api', 'P-api'], ['lithium', 'P-lithium'], ['sodium', 'P-sodium']],
    );
  });

  test('files dropped on the drop zone at 150 % are inspected; drops elsewhere are not', async () => {
    const cdp = await page.context().newCDPSession(page);
    const viewport = page.viewportSize();
    await cdp.send('Emulation.setDeviceMetricsOverride', { ...viewport, deviceScaleFactor: 1.5, mobile: false });
    try {
      assert.equal(await page.evaluate(() => window.devicePixelRatio), 1.5);
      const offered = mkdtempSync(join(host.data, 'offered-'));
      const good = writeMod(offered, 'phosphor.jar', 'phosphor');
      const needy = writeMod(offered, 'needy.jar', 'needy', { depends: { 'missing-lib': '*' } });
      const drop = (x, y, paths) => request(host, 'POST', '/drop', { body: { paths, position: { x, y } }, headers: { 'Content-Type': 'application/json' } });
      const zone = await page.locator(`${manager} .content-dropzone`).boundingBox();
      assert.ok(zone);

      // Inside the zone in layout pixels, but not once the physical position is scaled back.
      assert.equal((await drop(Math.round(zone.x + 2), Math.round(zone.y + 2), [good])).status, 200);
      await page.waitForTimeout(300);
      assert.equal(await page.locator('.content-inspection-dialog').count(), 0);

      // The zone's bottom right corner, in physical pixels.
      await drop(Math.floor((zone.x + zone.width) * 1.5), Math.floor((zone.y + zone.height) * 1.5), [good, needy]);
      const dialog = '.content-inspection-dialog';
      await page.waitForSelector(`${dialog}[open]`);
      const entries = page.locator(`${dialog} .content-inspected-file`);
      assert.deepEqual(await entries.locator('.content-inspected-head strong').allTextContents(), ['phosphor', 'needy']);
      assert.deepEqual(await entries.locator('.content-inspected-line').allTextContents(), ['Mods · Possibly compatible', 'Mods · Incompatible']);
      assert.equal(await entries.nth(0).locator('.inline-error').count(), 0);
      assert.match(await entries.nth(1).locator('.inline-error').textContent(), /missing-lib/);
      assert.equal(await page.isDisabled(`${dialog} .content-add-files`), true);
      assert.equal(await page.locator(`${manager} .content-dropzone.hover`).count(), 0);
      await page.click(`${dialog} .quiet-button:text-is("Cancel")`);
      await page.waitForSelector(dialog, { state: 'detached' });
      assert.ok(!existsSync(join(folder, 'mods', 'phosphor.jar')), 'inspecting adds nothing');
    } finally {
      await cdp.send('Emulation.clearDeviceMetricsOverride');
    }
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  });

  test('while the game runs the content shows and browsing works, but nothing can be changed', async () => {
    assert.equal((await invoke(host, 'create_local_account', { username: 'Steve' })).ok?.username, 'Steve');
    assert.ok(Number.isInteger((await invoke(host, 'launch_instance', { id })).ok));
    const switches = `${manager} .content-item [role="switch"]`;
    await waitFor(async () => (await page.locator(`${switches}:disabled`).count()) === 3, 'the switches to lock', 60000);
    await check('sodium');
    for (const control of ['.content-enable', '.content-disable', '.content-remove', '.content-rollback', '.content-check-updates'])
      assert.equal(await page.isDisabled(`${manager} ${control}`), true, control);
    for (const control of ['.content-mode', '.content-rescan', '.content-folder', '.content-from-file'])
      assert.equal(await page.isDisabled(`${manager} ${control}`), false, control);
    // Browsing still works; choosing a result does not.
    modrinth.put('/v2/search', { hits: [{ project_id: 'P-zoom', title: 'Zoom', client_side: 'required', versions: ['1.21.1'], categories: ['fabric'] }], total_hits: 1 });
    await page.click(`${manager} .content-mode`);
    const zoom = page.locator(`${manager} .compact-project-card[data-project-id="modrinth:P-zoom"]`);
    await zoom.waitFor();
    assert.equal(await zoom.locator('.compatibility-tag').textContent(), 'Compatible');
    assert.equal(await zoom.locator('input[type="checkbox"]').isDisabled(), true);
    assert.equal(await zoom.locator('.project-install').isDisabled(), true);
    assert.equal(await zoom.locator('.project-open').isDisabled(), false);
    await page.click(`${manager} .content-mode`);

    assert.deepEqual(await invoke(host, 'stop_instance', { id, force: true }), { ok: null });
    await waitFor(async () => (await page.locator(`${switches}:disabled`).count()) === 0, 'the switches to unlock', 30000);
    await page.uncheck(`${manager} .content-item input[aria-label="sodium"]`);
  });

  test('updates a Modrinth pack after its preview and keeps the config the player changed', async () => {
    const project = 'MeAdOw01';
    const dependencies = { minecraft: '1.21.1', 'fabric-loader': '0.16.5' };
    modrinth.publishPack({
      project,
      version: 'VeRsIoN1',
      number: '1.0.0',
      dependencies,
      files: { 'mods/meadow-core.jar': 'core one' },
      overrides: { 'config/meadow.json': '{"flowers":"few"}' },
    });
    const installed = await invoke(host, 'install_modpack', { projectId: project, versionId: 'VeRsIoN1', name: 'Meadow' });
    assert.ok(installed.ok, JSON.stringify(installed));
    const pack = JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8')).instance_catalog.find((i) => i.name === 'Meadow');
    assert.ok(pack, 'the pack instance is catalogued');
    const packFolder = join(host.data, 'instances', pack.id);
    writeFileSync(join(packFolder, 'config', 'meadow.json'), '{"flowers":"many"}');
    writeMod(join(packFolder, 'mods'), 'my-own.jar', 'myown');

    modrinth.publishPack({
      project,
      version: 'VeRsIoN2',
      number: '1.1.0',
      dependencies,
      files: { 'mods/meadow-core.jar': 'core two', 'mods/meadow-extra.jar': 'extra' },
      overrides: { 'config/meadow.json': '{"flowers":"some"}', 'config/extra.json': '{}' },
    });
    modrinth.put(`/v2/project/${project}/version`, [
      { id: 'VeRsIoN2', version_number: '1.1.0', version_type: 'release', date_published: '2026-02-01T00:00:00Z', game_versions: ['1.21.1'], loaders: ['fabric'] },
      { id: 'VeRsIoN1', version_number: '1.0.0', version_type: 'release', date_published: '2026-01-01T00:00:00Z', game_versions: ['1.21.1'], loaders: ['fabric'] },
    ]);

    await page.click('.instance-surface-close');
    await page.click(`.instance-card[data-instance-id="${pack.id}"] .instance-content`);
    await page.click('.instance-tabs [role="tab"]:text-is("Content")');
    await page.waitForSelector(`${manager} .content-item:has(strong:text-is("myown"))`);
    assert.equal(await page.textContent(`${manager} .content-pack-update p`), 'User additions, worlds and existing configuration are preserved. Conflicting user content blocks the update. A snapshot allows restoring the previous pack version.');
    await page.click(`${manager} .content-pack-update button`);
    const dialog = '.content-pack-dialog';
    await page.waitForSelector(`${dialog}[open]`);
    assert.equal(await page.textContent(`${dialog} .content-pack-versions`), '1.0.0 → 1.1.0');
    assert.equal(await page.textContent(`${dialog} .content-pack-kept`), '1 user files will be preserved');
    await page.click(`${dialog} .content-confirm`);
    // The dialog goes at once; the update runs as the instance's task.
    await page.waitForSelector(dialog, { state: 'detached', timeout: 2000 });
    await page.waitForSelector(`${manager} .content-item:has(strong:text-is("meadow-extra"))`, { timeout: 60000 });

    assert.equal(readFileSync(join(packFolder, 'config', 'meadow.json'), 'utf8'), '{"flowers":"many"}');
    assert.equal(readFileSync(join(packFolder, 'config', 'extra.json'), 'utf8'), '{}');
    assert.equal(readFileSync(join(packFolder, 'mods', 'meadow-core.jar'), 'utf8'), 'core two');
    assert.ok(existsSync(join(packFolder, 'mods', 'my-own.jar')));
    await page.click(`${manager} .content-history summary`);
    assert.match(await page.locator(`${manager} .content-history li span`).first().textContent(), / · Pack updated$/);
    // The task has ended and released the controls.
    await waitFor(async () => !(await page.isDisabled(`${manager} .content-pack-update button`)), 'the controls to unlock');
  });

  test('a pack update whose plan changed after its preview is refused and changes nothing', async () => {
    const project = 'BrOoK001';
    const dependencies = { minecraft: '1.21.1', 'fabric-loader': '0.16.5' };
    const release = (id, number, day) => ({ id, version_number: number, version_type: 'release', date_published: `2026-02-${day}T00:00:00Z`, game_versions: ['1.21.1'], loaders: ['fabric'] });
    modrinth.publishPack({ project, version: 'BrOoKv1', number: '1.0.0', dependencies, files: { 'mods/brook.jar': 'brook one' }, overrides: {} });
    const installed = await invoke(host, 'install_modpack', { projectId: project, versionId: 'BrOoKv1', name: 'Brook' });
    assert.ok(installed.ok, JSON.stringify(installed));
    const pack = JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8')).instance_catalog.find((i) => i.name === 'Brook');
    const packFolder = join(host.data, 'instances', pack.id);
    modrinth.publishPack({ project, version: 'BrOoKv2', number: '1.1.0', dependencies, files: { 'mods/brook.jar': 'brook two' }, overrides: {} });
    modrinth.put(`/v2/project/${project}/version`, [release('BrOoKv2', '1.1.0', '02'), release('BrOoKv1', '1.0.0', '01')]);

    await page.click('.instance-surface-close');
    await page.click(`.instance-card[data-instance-id="${pack.id}"] .instance-content`);
    await page.click('.instance-tabs [role="tab"]:text-is("Content")');
    await page.waitForSelector(`${manager} .content-item:has(strong:text-is("brook"))`);
    await page.click(`${manager} .content-pack-update button`);
    const dialog = '.content-pack-dialog';
    await page.waitForSelector(`${dialog}[open]`);
    assert.equal(await page.textContent(`${dialog} .content-pack-versions`), '1.0.0 → 1.1.0');
    // A newer release appears while the player reads the preview: what they saw is no longer the plan.
    modrinth.publishPack({ project, version: 'BrOoKv3', number: '1.2.0', dependencies, files: { 'mods/brook.jar': 'brook three' }, overrides: {} });
    modrinth.put(`/v2/project/${project}/version`, [release('BrOoKv3', '1.2.0', '03'), release('BrOoKv2', '1.1.0', '02'), release('BrOoKv1', '1.0.0', '01')]);
    const before = readFileSync(join(packFolder, 'content.json'), 'utf8');
    await page.click(`${dialog} .content-confirm`);
    await page.waitForSelector('dialog.problem-dialog[open], .toast, .activity-task.failed', { timeout: 60000 });
    assert.equal(readFileSync(join(packFolder, 'mods', 'brook.jar'), 'utf8'), 'brook one');
    assert.equal(JSON.parse(readFileSync(join(packFolder, 'instance.json'), 'utf8')).version_id, 'BrOoKv1');
    assert.deepEqual(JSON.parse(readFileSync(join(packFolder, 'content.json'), 'utf8')).items, JSON.parse(before).items);
    const problem = page.locator('dialog.problem-dialog[open]');
    if (await problem.count()) {
      await problem.locator('.runtime-close').click();
      await problem.waitFor({ state: 'detached' });
    }
    // A fresh preview shows the plan as it now is.
    await waitFor(async () => !(await page.isDisabled(`${manager} .content-pack-update button`)), 'the controls to unlock');
    await page.click(`${manager} .content-pack-update button`);
    await page.waitForSelector(`${dialog}[open]`);
    assert.equal(await page.textContent(`${dialog} .content-pack-versions`), '1.0.0 → 1.2.0');
    await page.click(`${dialog} .runtime-close`);
    await page.waitForSelector(dialog, { state: 'detached' });
  });

  test('browses Modrinth: labels, the basket, one search per pause in typing, and a project\'s versions', async () => {
    const hit = (project_id, title, fields = {}) => ({ project_id, title, description: `${title} for tests`, client_side: 'required', versions: ['1.21.1'], categories: ['fabric'], downloads: 4200, ...fields });
    modrinth.put('/v2/search', {
      hits: [
        hit('P-api', 'Fabric API'),
        hit('P-iris', 'Iris'),
        hit('P-server', 'Server Tool', { client_side: 'unsupported' }),
        hit('P-forge', 'Forge Only', { categories: ['forge'] }),
      ],
      total_hits: 4,
    });
    modrinth.put('/v2/project/P-iris', { id: 'P-iris', title: 'Iris', description: 'Shaders for Fabric', downloads: 1234567, body: '# Iris\n\nA **shader** loader.', body_format: 'markdown' });
    modrinth.put('/v2/project/P-iris/version', [
      { id: 'IRIS-2', name: 'Iris 1.8.1', version_number: '1.8.1', version_type: 'beta', game_versions: ['1.21.1'], loaders: ['fabric'], date_published: '2026-02-01T00:00:00Z', changelog: 'Faster', files: [], dependencies: [] },
      { id: 'IRIS-1', name: 'Iris 1.8.0', version_number: '1.8.0', version_type: 'release', game_versions: ['1.21.1'], loaders: ['fabric'], date_published: '2026-01-01T00:00:00Z', changelog: 'First', files: [], dependencies: [] },
    ]);

    await page.click('.instance-surface-close');
    // The card's Content link opens the manager in browse mode.
    await page.click(`.instance-card[data-instance-id="${id}"] .instance-content`);
    const card = (project) => page.locator(`${manager} .compact-project-card[data-project-id="modrinth:${project}"]`);
    await card('P-iris').waitFor();
    assert.deepEqual(await page.locator(`${manager} .compact-project-card .compatibility-tag`).allTextContents(), ['Compatible', 'Compatible', 'Incompatible', 'Incompatible']);
    // The catalogue's own card: what the project is, its chips, downloads, both actions and the provider.
    const iris = card('P-iris');
    assert.equal(await iris.locator('.project-type').textContent(), 'Mods');
    assert.deepEqual(await iris.locator('.tag').allTextContents(), ['Compatible', '1.21.1', 'Fabric']);
    assert.equal(await iris.locator('.project-description').textContent(), 'Iris for tests');
    assert.equal(await iris.locator('.project-stat').textContent(), '↓ 4.2K');
    assert.equal(await iris.locator('.project-open').textContent(), 'View project');
    assert.equal(await iris.locator('.project-install').textContent(), 'Install');
    assert.equal(await iris.locator('.provider-label').textContent(), 'Modrinth');
    assert.equal(await iris.locator('input[type="checkbox"]').getAttribute('aria-label'), 'Select: Iris');
    assert.equal(await card('P-api').locator('.project-install').textContent(), 'Installed');
    assert.equal(await card('P-api').locator('.project-install').isDisabled(), true);
    assert.equal(await card('P-server').locator('.project-install').isDisabled(), true);
    assert.equal(await card('P-api').locator('input[type="checkbox"]').isDisabled(), true);
    assert.equal(await card('P-server').locator('input[type="checkbox"]').isDisabled(), true);
    assert.equal(await page.textContent(`${manager} .content-range`), '1–4 / 4');

    // Only the one selectable hit joins the basket.
    await page.check(`${manager} .content-basket > label input`);
    assert.equal(await page.textContent(`${manager} .content-basket-count`), '1 Selected');
    assert.deepEqual(await page.locator(`${manager} .content-picked`).evaluateAll((b) => b.map((e) => e.getAttribute('aria-label'))), ['Unselect: Iris']);
    assert.ok(await card('P-iris').evaluate((e) => e.classList.contains('project-selected')));
    await page.click(`${manager} .content-picked`);
    assert.equal(await page.textContent(`${manager} .content-basket-count`), '0 Selected');

    // Typing quickly sends one search, for the whole word.
    const searchesBefore = modrinth.requests.filter((r) => r.startsWith('/v2/search')).length;
    await page.type(`${manager} .content-search input`, 'iris', { delay: 40 });
    await card('P-iris').waitFor();
    await page.waitForTimeout(400);
    const searches = modrinth.requests.filter((r) => r.startsWith('/v2/search')).slice(searchesBefore);
    assert.equal(searches.length, 1, searches.join('\n'));
    assert.match(searches[0], /[?&]query=iris&/);

    // Install on a card opens the project's details, where a version is chosen.
    await card('P-iris').locator('.project-install').click();
    const detail = `${manager} .content-detail`;
    await page.waitForSelector(`${detail} h4:text-is("Iris")`);
    assert.equal(await page.textContent(`${detail} .content-project-heading small`), '1,234,567 Downloads');
    assert.deepEqual(await page.locator(`${detail} .content-chips .chip`).allTextContents(), ['Minecraft 1.21.1', 'fabric', 'Compatible']);
    // Without beta only the release is offered; the search bar is gone while details are open.
    assert.equal(await page.textContent(`${detail} .glass-select-trigger[aria-label="Versions"]`), 'Iris 1.8.0 · Release');
    assert.equal(await page.locator(`${manager} .content-search`).count(), 0);
    assert.equal(await page.isDisabled(`${detail} .content-detail-add`), false);
    await page.click(`${detail} .content-back`);
    await card('P-iris').waitFor();
    await page.click(`${manager} .content-mode`);
    await page.waitForSelector(`${manager} .content-item >> nth=2`);
  });

  test('after a crash that follows recent additions, they can be switched off from the notice', async () => {
    // A mod added a minute ago, as an installation records it.
    const state = stored();
    const sodium = state.items.find((i) => i.name === 'sodium');
    state.history.push({ timestamp: Math.floor(Date.now() / 1000) - 60, action: 'install', names: ['sodium'], ids: [sodium.id] });
    writeFileSync(join(folder, 'content.json'), JSON.stringify(state, null, 2));
    const recordPath = join(folder, 'instance.json');
    const record = JSON.parse(readFileSync(recordPath, 'utf8'));
    writeFileSync(recordPath, JSON.stringify({ ...record, overrides: { ...record.overrides, game_args: ['--exit', '3'] } }));
    await page.click(`${manager} .content-rescan`);
    await waitFor(async () => / · Added$/.test(await page.locator(`${manager} .content-history li span`).first().textContent()), 'the addition in the history');

    const launched = await invoke(host, 'launch_instance', { id });
    assert.ok(Number.isInteger(launched.ok), JSON.stringify(launched));
    const notice = `${manager} .content-crash`;
    await page.waitForSelector(notice, { timeout: 60000 });
    assert.equal(await page.textContent(`${notice} p`), 'Minecraft exited after recent content changes. This does not identify the cause.');
    assert.match(await page.textContent(`${notice} .content-crash-names`), /(^|, )sodium$/);
    await page.click(`${notice} button:text-is("Disable recent additions")`);
    const dialog = '.content-confirm-dialog';
    await page.waitForSelector(`${dialog}[open]`);
    await confirmDialog(dialog);
    await page.waitForSelector(`${manager} .content-item.disabled-item:has(strong:text-is("sodium"))`);
    assert.deepEqual(enabledOf(), { 'fabric-api': true, lithium: true, sodium: false });
  });

  // A release of a Modrinth project for this instance's game and loader: one mod jar on the CDN.
  function release(project, version, number, modId, dependencies = []) {
    const jar = zipOf({ 'fabric.mod.json': JSON.stringify({ schemaVersion: 1, id: modId, name: modId, version: number }) });
    const path = `/data/${project}/versions/${version}/${modId}-${number}.jar`;
    modrinth.put(path, jar);
    return {
      id: version,
      project_id: project,
      name: `${modId} ${number}`,
      version_number: number,
      version_type: 'release',
      game_versions: ['1.21.1'],
      loaders: ['fabric'],
      date_published: `2026-0${number.charAt(0)}-01T00:00:00Z`,
      changelog: '',
      dependencies: dependencies.map((project_id) => ({ project_id, dependency_type: 'required' })),
      files: [{ url: `https://cdn.modrinth.com${path}`, filename: `${modId}-${number}.jar`, primary: true, size: jar.length, hashes: { sha1: sha1(jar), sha512: sha512(jar) } }],
    };
  }
  function publishProject(project, title, versions) {
    modrinth.put(`/v2/project/${project}`, { id: project, slug: project.toLowerCase(), title, project_type: 'mod', client_side: 'required', server_side: 'optional', loaders: ['fabric'] });
    modrinth.put(`/v2/project/${project}/version`, versions);
    for (const version of versions) modrinth.put(`/v2/version/${version.id}`, version);
  }

  test('installs two projects from the basket after a review that lists their shared library once', async () => {
    modrinth.put('/v2/version_files', {});
    // The releases the mods already installed came from.
    publishProject('P-api', 'Fabric API', [release('P-api', 'P-api-v1', '1.0.0', 'fabric-api')]);
    publishProject('P-sodium', 'Sodium', [release('P-sodium', 'P-sodium-v1', '1.0.0', 'sodium', ['P-api'])]);
    publishProject('P-lithium', 'Lithium', [release('P-lithium', 'P-lithium-v1', '1.0.0', 'lithium', ['P-api'])]);
    publishProject('P-lib', 'Lib', [release('P-lib', 'LIB-1', '1.0.0', 'lib')]);
    publishProject('P-zoom', 'Zoom', [release('P-zoom', 'ZOOM-1', '1.0.0', 'zoom', ['P-lib'])]);
    publishProject('P-map', 'Map', [release('P-map', 'MAP-1', '1.0.0', 'map', ['P-lib'])]);
    const hit = (project_id, title) => ({ project_id, title, client_side: 'required', versions: ['1.21.1'], categories: ['fabric'] });
    modrinth.put('/v2/search', { hits: [hit('P-zoom', 'Zoom'), hit('P-map', 'Map')], total_hits: 2 });

    await page.click(`${manager} .content-mode`);
    await page.waitForSelector(`${manager} .compact-project-card[data-project-id="modrinth:P-map"]`);
    await page.check(`${manager} .content-basket > label input`);
    assert.equal(await page.textContent(`${manager} .content-basket-count`), '2 Selected');
    await page.click(`${manager} .content-install-selected`);
    const dialog = '.content-review-dialog';
    await settles(`${dialog}[open]`);
    assert.deepEqual(await page.locator(`${dialog} .content-review-row strong`).allTextContents(), ['Zoom', 'Lib', 'Map']);
    assert.deepEqual(await page.locator(`${dialog} .content-review-row span`).allTextContents(), ['1.0.0', '1.0.0', '1.0.0']);
    await page.click(`${dialog} .content-confirm`);
    await page.waitForSelector(dialog, { state: 'detached' });
    await settles(`${manager} .content-item:has(strong:text-is("Map"))`);
    assert.equal(await page.getAttribute(manager, 'data-mode'), 'installed');
    const installed = stored().items.filter((i) => ['P-lib', 'P-zoom', 'P-map'].includes(i.project));
    assert.deepEqual(installed.map((i) => i.path).sort(), ['mods/lib-1.0.0.jar', 'mods/map-1.0.0.jar', 'mods/zoom-1.0.0.jar']);
    for (const item of installed) assert.ok(existsSync(join(folder, item.path)), item.path);
  });

  test('updates a mod after checking for updates and reviewing the new version', async () => {
    publishProject('P-lithium', 'Lithium', [release('P-lithium', 'LITH-2', '2.0.0', 'lithium', ['P-api']), release('P-lithium', 'P-lithium-v1', '1.0.0', 'lithium', ['P-api'])]);
    await page.click(`${manager} .content-check-updates`);
    const update = row('lithium').locator('.content-item-update');
    await settles(`${manager} .content-item:has(strong:text-is("lithium")) .content-item-update`);
    // Only the mod with a newer release offers one.
    assert.deepEqual(stored().items.filter((i) => i.update).map((i) => [i.name, i.update]), [['lithium', 'LITH-2']]);
    await choose('All', 'Updates');
    assert.deepEqual(await shownNames(), ['lithium']);
    assert.equal(await page.textContent(`${manager} .content-update-many`), 'Update all');
    await update.click();
    const dialog = '.content-review-dialog';
    await settles(`${dialog}[open]`);
    assert.equal(await page.locator(`${dialog} .content-review-row`).first().textContent(), 'Lithium2.0.0');
    await page.click(`${dialog} .content-confirm`);
    await waitFor(() => stored().items.some((i) => i.project === 'P-lithium' && i.provider_version === 'LITH-2'), 'the new version', 60000);
    await choose('All', 'All');
    await page.waitForSelector(`${manager} .content-item:has(.content-path:text-is("mods/lithium-2.0.0.jar"))`);
    assert.equal(await row('lithium').locator('.content-item-update').count(), 0);
  });

  test('files dropped on the zone are inspected and added', async () => {
    const offered = mkdtempSync(join(host.data, 'offered-'));
    const file = writeMod(offered, 'phosphor.jar', 'phosphor');
    const zone = await page.locator(`${manager} .content-dropzone`).boundingBox();
    await request(host, 'POST', '/drop', {
      body: { paths: [file], position: { x: Math.round(zone.x + zone.width / 2), y: Math.round(zone.y + zone.height / 2) } },
      headers: { 'Content-Type': 'application/json' },
    });
    const dialog = '.content-inspection-dialog';
    await page.waitForSelector(`${dialog}[open] .content-inspected-file`);
    await page.click(`${dialog} .content-add-files`);
    await page.waitForSelector(`${manager} .content-item:has(strong:text-is("phosphor"))`, { timeout: 60000 });
    assert.ok(existsSync(join(folder, 'mods', 'phosphor.jar')));
    assert.equal(await row('phosphor').locator('.content-item-line').textContent(), '1.0 · Local file · Enabled');
    assert.match(await page.locator(`${manager} .content-history li span`).first().textContent(), / · Added$/);
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
  });
});
