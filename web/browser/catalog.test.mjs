// Discover, the project page and installing from the catalogue in headless Chromium against the real
// backend in pellix-testhost. The page's own Modrinth requests are answered here from small fixtures;
// the backend's go to pellix-test-mirror, which publishes the game, Fabric, a modpack and two mods.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { centreHalfwayThroughGlide, invoke, launchBrowser, openPage, startMirror, startTestHost, waitFor } from './harness.mjs';

const hit = (id, type, title, patch = {}) => ({
  project_id: id,
  slug: id,
  project_type: type,
  title,
  author: 'Ada',
  description: `${title}, made for the tests.`,
  categories: ['adventure', 'fabric', 'magic'],
  display_categories: ['adventure', 'fabric'],
  versions: ['1.20.1', '1.21.1'],
  downloads: 123456,
  follows: 789,
  icon_url: null,
  date_modified: '2024-08-01T00:00:00Z',
  client_side: 'required',
  server_side: 'optional',
  ...patch,
});

const packs = [hit('mirror-pack', 'modpack', 'Meadow Pack'), hit('loose-pack', 'modpack', 'Loose Pack')];
const mods = [hit('mirror-sodium', 'mod', 'Mirror Sodium')];

const file = (name) => ({ filename: name, url: `https://cdn.modrinth.com/data/${name}`, primary: true });
const versions = {
  'mirror-pack': [
    { id: 'pack-200', version_number: '2.0.0', game_versions: ['1.21.1'], loaders: ['fabric'], files: [file('meadow-2.0.0.zip')], date_published: '2024-09-01T00:00:00Z', changelog: 'Zip only' },
    { id: 'pack-100', version_number: '1.0.0', game_versions: ['1.21.1'], loaders: ['fabric'], files: [file('meadow-1.0.0.mrpack')], date_published: '2024-08-01T00:00:00Z', changelog: '**First** release' },
  ],
  'loose-pack': [{ id: 'loose-1', version_number: '1.0', game_versions: ['1.21.1'], loaders: ['fabric'], files: [file('loose.zip')] }],
  'mirror-sodium': [{ id: 'sodium-100', version_number: '1.0.0', game_versions: ['1.21.1'], loaders: ['fabric'], files: [file('mirror-sodium-1.0.0.jar')] }],
};
const body = [
  '## About **Meadow**',
  '<script>window.__ran = true</script>',
  '<iframe src="https://example.com/"></iframe>',
  '[Wiki](https://example.com/wiki)',
].join('\n\n');

describe('the catalogue from the window', () => {
  let mirror;
  let host;
  let browser;
  let page;
  let consoleLines;
  let fabricWorld;
  const asked = [];
  // Answers held back until the test lets them go, by path below /v2/.
  const held = new Map();
  const searches = () => asked.filter((url) => url.pathname === '/v2/search').map((url) => Object.fromEntries(url.searchParams));

  const record = (id) => JSON.parse(readFileSync(join(host.data, 'instances', id, 'instance.json'), 'utf8'));

  async function answerModrinth(route) {
    const url = new URL(route.request().url());
    asked.push(url);
    const json = (value, status = 200) =>
      route.fulfill({ status, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(value) });
    const path = url.pathname.replace(/^\/v2\//, '');
    await held.get(path);
    if (path === 'search') {
      const facets = url.searchParams.get('facets');
      if (url.searchParams.get('query') === 'broken') return json({ description: 'down' }, 503);
      return json(facets.includes('project_type:mod"') ? { hits: mods, total_hits: 1 } : { hits: packs, total_hits: 30 });
    }
    if (path === 'tag/category') return json([{ name: 'magic', project_type: 'modpack' }, { name: 'adventure', project_type: 'modpack' }, { name: 'fabric', project_type: 'modpack' }]);
    if (path === 'tag/game_version') return json([{ version: '1.21.1', version_type: 'release' }, { version: '24w10a', version_type: 'snapshot' }, { version: '1.20.1', version_type: 'release' }]);
    const project = /^project\/([^/]+)(\/version)?$/.exec(path);
    if (project && versions[project[1]]) {
      if (project[2]) return json(versions[project[1]]);
      const found = [...packs, ...mods].find((p) => p.project_id === project[1]);
      return json({ ...found, id: found.project_id, body, followers: 789, game_versions: ['1.20.1', '1.21.1'], gallery: [], updated: '2024-08-01T00:00:00Z', source_url: 'https://example.com/source' });
    }
    return json({ error: 'not_found' }, 404);
  }

  before(async () => {
    mirror = await startMirror();
    host = await startTestHost({ args: mirror.hostArgs });
    const made = await invoke(host, 'create_instance', { name: 'Fabric world', minecraft: '1.21.1', loader: 'fabric', loaderVersion: '0.16.5' });
    assert.equal(made.ok?.status, 'ready', JSON.stringify(made));
    fabricWorld = made.ok.id;
    browser = await launchBrowser();
    ({ page, consoleLines } = await openPage(browser));
    await page.route('https://api.modrinth.com/**', answerModrinth);
    await page.addInitScript(() => {
      localStorage.setItem('pellix-language', 'en');
      localStorage.setItem('pellix-visual', JSON.stringify({ showCommunity: true }));
    });
    await page.goto(`${host.url}?token=${host.token}`);
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mirror?.stop();
  });

  test('Home shows the three most downloaded Modrinth modpacks', async () => {
    await page.waitForSelector('.home-community .project-card');
    assert.deepEqual(await page.locator('.home-community .project-title').allTextContents(), ['Meadow Pack', 'Loose Pack']);
    assert.deepEqual(searches()[0], { query: '', index: 'downloads', offset: '0', limit: '12', facets: '[["project_type:modpack"]]' });
    // The newest game version and the first two categories, a loader by its name.
    assert.deepEqual(await page.locator('.home-community .project-card >> nth=0').locator('.tag').allTextContents(), ['1.21.1', 'Adventure', 'Fabric']);
  });

  test('a project still loading says so inside the window, and Show all abandons it', async () => {
    let release;
    held.set('project/mirror-pack', new Promise((resolve) => (release = resolve)));
    const size = page.viewportSize();
    try {
      await page.click('.home-community .project-card[data-project-id="modrinth:mirror-pack"] .project-title');
      await page.waitForSelector('.loading-detail[role="status"]');
      assert.equal(await page.textContent('.loading-detail'), 'Loading');
      for (const [width, height] of [[1280, 800], [760, 540]]) {
        await page.setViewportSize({ width, height });
        // Its whole box inside the window, and nothing drawn over its middle.
        const shown = await page.evaluate(() => {
          const line = document.querySelector('.loading-detail');
          const text = document.createRange();
          text.selectNodeContents(line);
          const b = text.getBoundingClientRect();
          // The line lets the pointer through; for the look-up it takes it, to tell what is on top.
          line.style.pointerEvents = 'auto';
          line.firstElementChild?.style.setProperty('pointer-events', 'auto');
          const top = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
          line.style.pointerEvents = '';
          line.firstElementChild?.style.removeProperty('pointer-events');
          return { box: [b.top, b.bottom, b.left, b.right], window: [innerWidth, innerHeight], uncovered: line.contains(top) };
        });
        const [top, bottom, left, right] = shown.box;
        assert.ok(top >= 0 && bottom <= height && left >= 0 && right <= width && shown.uncovered, `${width}×${height}: ${JSON.stringify(shown)}`);
      }
      // Leaving for Discover from Home's own button abandons the project: its late answer opens nothing.
      await page.click('.home-community .home-section-head button:text-is("Show all")');
      await page.waitForSelector('.page-discover');
      assert.equal(await page.locator('.loading-detail').count(), 0);
      release();
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await page.locator('.detail-page').count(), 0);
      assert.equal(await page.textContent('.topbar h1'), 'Discover');
    } finally {
      release();
      held.clear();
      await page.setViewportSize(size);
    }
  });

  test('search and filter: one search after typing, filters and sort go back to page 1', async () => {
    await page.click('[data-nav="discover"]');
    await page.waitForSelector('.page-discover .catalog-project-card');
    assert.equal(await page.textContent('.results-count'), 'Results 30');
    assert.equal(await page.textContent('.page-line'), 'Page 1 / 3');

    const before = searches().length;
    await page.locator('.discover-search input').pressSequentially('sky', { delay: 30 });
    await waitFor(async () => (await page.textContent('.results-count')) === 'Results 30' && searches().length > before, 'the typed search');
    await new Promise((r) => setTimeout(r, 400));
    assert.deepEqual(searches().slice(before).map((s) => s.query), ['sky']);

    await page.click('.pagination button:text-is("Next")');
    await waitFor(async () => (await page.textContent('.page-line')) === 'Page 2 / 3', 'page 2');
    await waitFor(() => searches().at(-1).offset === '12', 'the page 2 search');

    await page.click('.filters-button');
    // Modrinth's own tags replace the built-in list once they arrive, without the loaders; the
    // versions are its releases.
    await waitFor(async () => (await page.locator('.filter-panel .filter-tag-list .editor-check').count()) === 2, "Modrinth's tags");
    assert.deepEqual(await page.locator('.filter-panel .filter-tag-list .editor-check').allTextContents(), ['Adventure', 'Magic']);
    assert.deepEqual(await page.locator('.filter-panel .glass-select:has([aria-label="Minecraft version"]) option').allTextContents(), ['Any', '1.21.1', '1.20.1']);
    await page.click('.filter-panel .glass-select-trigger[aria-label="Loader"]');
    await page.click('.glass-select-popup[open] .glass-select-option:has(span:text-is("Fabric"))');
    await page.check('.filter-panel input[value="magic"]');
    await waitFor(() => searches().at(-1).facets === '[["project_type:modpack"],["categories:fabric"],["categories:magic"]]', 'the filtered search');
    assert.equal(searches().at(-1).offset, '0');
    assert.equal(await page.textContent('.filter-count'), '2');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.filter-panel', { state: 'detached' });

    await page.click('.pagination button:text-is("Next")');
    await waitFor(async () => (await page.textContent('.page-line')) === 'Page 2 / 3', 'page 2 again');
    await page.click('.discover-toolbar .glass-select-trigger[aria-label="Sort"]');
    await page.click('.glass-select-popup[open] .glass-select-option:has(span:text-is("Newest"))');
    await waitFor(() => searches().at(-1).index === 'newest', 'the sorted search');
    assert.equal(searches().at(-1).offset, '0');
    await waitFor(async () => (await page.textContent('.page-line')) === 'Page 1 / 3', 'page 1 of the sorted results');

    // A failed search offers a retry and its details.
    await page.fill('.discover-search input', 'broken');
    await page.waitForSelector('.catalog-error');
    assert.equal(await page.textContent('.catalog-error details p'), 'Modrinth HTTP 503');
    await page.click('.search-reset');
    await page.click('.filters-button');
    await page.click('.filter-panel .filter-head button:text-is("Reset")');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.page-discover .catalog-project-card');
  });

  test('CurseForge without its connection: the notice, and no request at all', async () => {
    const before = asked.length;
    await page.click('.discover-provider .glass-select-trigger');
    await page.click('.glass-select-popup[open] .glass-select-option:has(span:text-is("CurseForge · unavailable"))');
    await page.waitForSelector('.provider-unavailable:has-text("CurseForge is unavailable")');
    assert.equal(await page.locator('.discover-toolbar').count(), 0);
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(asked.length, before);
    await page.click('.discover-provider .glass-select-trigger');
    await page.click('.glass-select-popup[open] .glass-select-option:has(span:text-is("Modrinth"))');
    await page.waitForSelector('.page-discover .catalog-project-card');
  });

  test('open a project: its page, its sanitised description and its installable versions', async () => {
    await page.click('.catalog-project-card[data-project-id="modrinth:loose-pack"] .project-title');
    await page.waitForSelector('.detail-page[data-project-id="modrinth:loose-pack"]');
    assert.equal(await page.textContent('.topbar h1'), 'Loose Pack');
    assert.ok(await page.isVisible('.detail-actions .settings-note:text-is("No downloadable versions are available.")'));
    assert.ok(await page.isDisabled('.detail-install'));
    await page.click('.detail-back');

    await page.waitForSelector('.page-discover .catalog-project-card');
    await page.click('.catalog-project-card[data-project-id="modrinth:mirror-pack"] .project-title');
    await page.waitForSelector('.detail-page .markdown h2');
    assert.equal(await page.innerHTML('.detail-page .markdown h2'), 'About <strong>Meadow</strong>');
    assert.equal(await page.locator('.detail-page .markdown :is(script, iframe)').count(), 0);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    // Only the version with a pack file can be installed, and it is chosen already.
    assert.equal(await page.textContent('.detail-version .glass-select-trigger'), '1.0.0 · 1.21.1 · Fabric');
    assert.deepEqual(await page.locator('.detail-version option').allTextContents(), ['Select a version', '1.0.0 · 1.21.1 · Fabric']);
    assert.deepEqual(await page.locator('.detail-facts .tag').allTextContents(), ['Adventure', 'Fabric', 'Magic']);
    assert.equal(await page.textContent('.detail-main [role="tab"]:nth-child(2)'), 'Versions · 2');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.detail-page', { state: 'detached' });
    assert.equal(await page.textContent('.topbar h1'), 'Discover');
  });

  // The page area is keyed by the open project or by the page name. Each state the page
  // area takes is recorded as it is drawn: what it shows and whether it is leaving or entering.
  async function recordPageArea() {
    await page.evaluate(() => {
      window.__pageArea?.observer.disconnect();
      const states = [];
      const note = () => {
        const area = document.querySelector('.page-area');
        const child = area?.firstElementChild;
        const shown = !child ? 'none' : child.matches('.detail-page') ? `project ${child.dataset.projectId}` : (child.dataset.page ?? child.className);
        const phase = area?.classList.contains('page-leaving') ? 'leaving' : area?.classList.contains('page-entering') ? 'entering' : 'idle';
        const state = `${shown} ${phase}`;
        if (states.at(-1) !== state) states.push(state);
      };
      note();
      const observer = new MutationObserver(note);
      observer.observe(document.querySelector('.content-shell'), { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
      window.__pageArea = { states, observer };
    });
    return {
      states: () => page.evaluate(() => window.__pageArea.states.slice()),
      stop: () => page.evaluate(() => window.__pageArea.observer.disconnect()),
    };
  }

  test('opening a project fades the page area, and leaving it for Library never shows Discover again', async () => {
    await page.click('[data-nav="discover"]');
    await page.waitForSelector('.page-discover .catalog-project-card[data-project-id="modrinth:mirror-pack"]');
    await new Promise((r) => setTimeout(r, 400));
    let recorder = await recordPageArea();
    await page.click('.catalog-project-card[data-project-id="modrinth:mirror-pack"] .project-title');
    await page.waitForSelector('.detail-page[data-project-id="modrinth:mirror-pack"]');
    await new Promise((r) => setTimeout(r, 500));
    let states = (await recorder.states()).filter((s) => !s.startsWith('none'));
    await recorder.stop();
    // Discover fades out first; the project then enters.
    const left = states.indexOf('discover leaving');
    assert.ok(left >= 0, states.join(' → '));
    assert.equal(states[left + 1], 'project modrinth:mirror-pack entering', states.join(' → '));
    assert.ok(!states.slice(0, left).some((s) => s.startsWith('project')), states.join(' → '));

    recorder = await recordPageArea();
    await page.click('[data-nav="library"]');
    await page.waitForSelector('.page-area .page-library');
    await new Promise((r) => setTimeout(r, 500));
    states = (await recorder.states()).filter((s) => !s.startsWith('none'));
    await recorder.stop();
    // The project, closed already, is what fades out; then the Library enters.
    assert.match(states[0], /^project modrinth:mirror-pack (idle|entering)$/);
    assert.deepEqual(states.slice(1), ['project modrinth:mirror-pack leaving', 'library entering']);
    assert.equal(await page.textContent('.topbar h1'), 'Library');
  });

  // The selected type's capsule moves from the old tab to the new one, through the places between.
  test("the Discover type tabs' capsule glides from the old tab to the new one", async () => {
    await page.click('[data-nav="discover"]');
    await page.waitForSelector('.type-tab[data-type="modpack"][aria-selected="true"]');
    await page.waitForSelector('.type-tabs .type-capsule');
    await new Promise((r) => setTimeout(r, 400));
    const centre = (selector) =>
      page.evaluate((s) => {
        const b = document.querySelector(s).getBoundingClientRect();
        return (b.left + b.right) / 2;
      }, selector);
    const from = await centre('.type-tab[data-type="modpack"]');
    const to = await centre('.type-tab[data-type="shader"]');
    assert.ok(Math.abs((await centre('.type-capsule')) - from) < 1, 'the capsule stands on the chosen tab');
    const halfway = await centreHalfwayThroughGlide(page, '.type-capsule', '.type-tab[data-type="shader"]');
    assert.ok(halfway && halfway.x > from + 8 && halfway.x < to - 8, `halfway between ${from} and ${to}: ${JSON.stringify(halfway)}`);
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(await page.locator('.type-capsule').count(), 1);
    assert.ok(Math.abs((await centre('.type-capsule')) - to) < 1, 'ends on the new tab');
    await page.click('.type-tab[data-type="modpack"]');
    await page.waitForSelector('.page-discover .catalog-project-card');
  });

  test('install a modpack into a new instance, with its progress on the card', async () => {
    mirror.hold('/data/mirror-pack/pack.mrpack');
    const card = '.catalog-project-card[data-project-id="modrinth:mirror-pack"]';
    await page.click(`${card} .project-install`);
    await mirror.arrived('/data/mirror-pack/pack.mrpack');
    await page.waitForSelector(`${card} .project-install:has-text("Installing")`);
    assert.match(await page.textContent(`${card} .project-install`), /^Installing( · \d+%)?$/);
    assert.ok(await page.isDisabled(`${card} .project-install`));
    // The installation's own task card stands above the page while it runs.
    assert.equal(await page.textContent('.pack-downloads .activity-task-title'), 'Meadow Pack');
    // One modpack at a time: the other pack's button waits.
    assert.ok(await page.isDisabled('.catalog-project-card[data-project-id="modrinth:loose-pack"] .project-install'));
    assert.ok(await page.evaluate(() => document.querySelector('.pellix-app').classList.contains('is-installing')));
    // In the smallest window the strip stays a line high, and a project page opened meanwhile shows
    // its actions.
    const size = page.viewportSize();
    await page.setViewportSize({ width: 760, height: 540 });
    await page.click('.catalog-project-card[data-project-id="modrinth:loose-pack"] .project-title');
    await page.waitForSelector('.detail-page[data-project-id="modrinth:loose-pack"]');
    const layout = await page.evaluate(() => ({
      strip: document.querySelector('.pack-downloads').getBoundingClientRect().height,
      actions: document.querySelector('.detail-actions').getBoundingClientRect().bottom,
    }));
    assert.ok(layout.strip <= 64 && layout.actions <= 540, JSON.stringify(layout));
    await page.click('.detail-back');
    await page.setViewportSize(size);
    await page.waitForSelector(`${card} .project-install`);
    mirror.release('/data/mirror-pack/pack.mrpack');

    await page.waitForSelector('.success-toast:has-text("Added to your library")', { timeout: 60000 });
    assert.equal(await page.locator('.success-toast .icon-library').count(), 1, 'the toast carries the library icon');
    const id = 'mirror-pack-pack-100';
    await page.waitForSelector(`.page-library .instance-card[data-instance-id="${id}"]`);
    assert.deepEqual([record(id).project_id, record(id).provider, record(id).loader], ['mirror-pack', 'modrinth', 'fabric']);
    const remembered = await page.evaluate(() => JSON.parse(localStorage.getItem('pellix-library')));
    assert.deepEqual(remembered.map((p) => [p.project_id, p.version_id, p.version_name]), [['mirror-pack', 'pack-100', '1.0.0']]);

    // Installed now: the card says so, and the project page offers the Library instead.
    await page.click('[data-nav="discover"]');
    await page.waitForSelector(`${card} .project-install:text-is("Installed")`);
    await page.click(`${card} .project-title`);
    await page.waitForSelector('.detail-actions button:text-is("Open in library")');
    await page.click('.detail-back');
  });

  test("edit an instance's details and see them saved", async () => {
    await page.click('[data-nav="library"]');
    const id = fabricWorld;
    await page.click(`.instance-card[data-instance-id="${id}"] .instance-details`);
    await page.waitForSelector('.instance-editor input[name="name"]');
    await page.fill('.instance-editor input[name="name"]', 'Fabric meadow');
    await page.fill('.instance-editor textarea[name="jvm_args"]', '-Dpellix.test=1\n\n  \n-Xss2m');
    await page.fill('.instance-editor input[name="width"]', '1280');
    await page.click('.editor-save');
    await waitFor(() => record(id).name === 'Fabric meadow', 'the saved name');
    const saved = record(id);
    assert.deepEqual(saved.overrides.jvm_args, ['-Dpellix.test=1', '-Xss2m']);
    assert.equal(saved.overrides.width, 1280);
    await page.waitForSelector('aside.instance-surface[aria-label="Instance settings — Fabric meadow"]');
    assert.equal(await page.locator('dialog.problem-dialog').count(), 0);
  });

  test('install a mod into an instance: instance, release, reviewed plan, then the install', async () => {
    await page.click('[data-nav="discover"]');
    await page.click('.type-tab[data-type="mod"]');
    const card = '.catalog-project-card[data-project-id="modrinth:mirror-sodium"]';
    await page.click(`${card} .project-install`);
    const dialog = '.install-mod-dialog[open]';
    await page.waitForSelector(dialog);
    // The modpack's instance is offered too: it runs Fabric and is idle.
    assert.deepEqual((await page.locator(`${dialog} option`).allTextContents()).sort(), [
      'Choose an instance',
      'Fabric meadow · Minecraft 1.21.1 · Fabric',
      'Meadow Pack · Minecraft 1.21.1 · Fabric',
    ]);
    await page.click(`${dialog} .glass-select-trigger[aria-label="Instance"]`);
    await page.click('.glass-select-popup[open] .glass-select-option:has(span:text-is("Fabric meadow · Minecraft 1.21.1 · Fabric"))');
    await page.waitForSelector(`${dialog} .glass-select-trigger[aria-label="Compatible release"]:has-text("1.0.0")`);
    await page.click(`${dialog} .install-review`);
    await page.waitForSelector(`${dialog} .install-plan li`);
    assert.deepEqual((await page.locator(`${dialog} .install-plan li`).allTextContents()).sort(), ['mirrorlib · 1.0.0', 'mirrorsodium · 1.0.0']);
    await page.click(`${dialog} .install-confirm`);
    await page.waitForSelector('.install-mod-dialog', { state: 'detached' });
    await page.waitForSelector('.page-downloads');
    const folder = join(host.data, 'instances', fabricWorld, 'mods');
    await waitFor(() => existsSync(folder) && readdirSync(folder).length === 2, 'both mods in the instance');
    assert.deepEqual(readdirSync(folder).sort(), ['mirror-lib-1.0.0.jar', 'mirror-sodium-1.0.0.jar']);
  });

  test('nothing broke the policy or the page', async () => {
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.deepEqual(consoleLines.filter((line) => line.startsWith('pageerror')), []);
  });
});
