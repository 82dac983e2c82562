// The Settings window and the accounts in headless Chromium against the real backend in
// pellix-testhost: a Microsoft sign-in whose browser part the test plays against loopback identity
// services, an Ely.by sign-in with its second factor, switching and removing accounts, settings
// saved and read back after a restart, and moving the instances to another folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createVanillaInstance, invoke, launchBrowser, openApp, openEventStream, openSettingsSection as openSection, request, startLoopbackServices, startMirror, startTestHost, waitFor } from './harness.mjs';

// The identity services (pellix-test-accounts) with an Ely.by user who has a second factor.
async function startAccountServices(users) {
  const services = await startLoopbackServices({ env: 'PELLIX_TEST_ACCOUNTS', name: 'pellix-test-accounts', args: users.flatMap((u) => ['--ely-user', u]) });
  return { ...services, ca: readFileSync(services.caFile) };
}

// A private D-Bus session with a throw-away keyring, unlocked with an empty password, for the test
// host to keep sessions in (the user's own keyring is never touched). It ends when stdin closes.
async function startKeyring() {
  const scratch = mkdtempSync(join(tmpdir(), 'pellix-keyring-'));
  mkdirSync(join(scratch, 'data', 'keyrings'), { recursive: true });
  mkdirSync(join(scratch, 'runtime'), { mode: 0o700 });
  writeFileSync(join(scratch, 'data', 'keyrings', 'default'), 'login');
  const child = spawn(
    'dbus-run-session',
    ['--', 'sh', '-c', 'echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1; echo "bus $DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
    { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, HOME: scratch, XDG_DATA_HOME: join(scratch, 'data'), XDG_RUNTIME_DIR: join(scratch, 'runtime') } },
  );
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /^bus (\S+)$/m.exec(out);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error('the keyring session ended early: ' + code)));
  });
  return {
    address,
    async stop() {
      child.stdin.end();
      await exited;
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// One GET as a browser makes it: an https address goes to the loopback service mapped for its host,
// checked against the services' authority; http goes where it says (the sign-in listener).
function browserGet(services, address) {
  const url = new URL(address);
  return new Promise((resolve, reject) => {
    const done = (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, location: res.headers.location, body: Buffer.concat(chunks).toString('utf8') }));
    };
    const req =
      url.protocol === 'https:'
        ? https.request(
            { host: '127.0.0.1', port: services.port, path: url.pathname + url.search, servername: url.hostname, headers: { Host: url.hostname }, ca: services.ca, agent: false },
            done,
          )
        : http.request({ host: url.hostname, port: url.port, path: url.pathname + url.search, agent: false }, done);
    req.on('error', reject);
    req.end();
  });
}

// Every command the page sends, with its arguments, in order.
async function recordCommands(page) {
  const sent = [];
  await page.route(/\/invoke\//, (route) => {
    const command = decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop());
    sent.push([command, JSON.parse(route.request().postData() || '{}')]);
    return route.continue();
  });
  return sent;
}

const snapshot = async (host) => (await invoke(host, 'backend_snapshot', { localOnly: true })).ok;

// Waits for a dialog to go; when it stays, the failure says what it shows (an inline error).
async function dialogClosed(page, selector = 'dialog.account-dialog') {
  await page.waitForSelector(selector, { state: 'detached', timeout: 15000 }).catch(async (error) => {
    throw new Error(`${error.message}\n${await page.locator(selector).first().innerText().catch(() => '')}`);
  });
}

describe('accounts in the interface', () => {
  let services;
  let keyring;
  let host;
  let browser;
  const previous = { client: process.env.PELLIX_MICROSOFT_CLIENT_ID, bus: process.env.DBUS_SESSION_BUS_ADDRESS };
  const restore = (name, value) => (value === undefined ? delete process.env[name] : (process.env[name] = value));

  before(async () => {
    services = await startAccountServices(['alex:hunter2:123456']);
    keyring = await startKeyring();
    // The client id the loopback identity platform expects, and the keyring's session; the host
    // reads both from its environment.
    process.env.PELLIX_MICROSOFT_CLIENT_ID = 'test-client-id';
    process.env.DBUS_SESSION_BUS_ADDRESS = keyring.address;
    try {
      host = await startTestHost({ args: services.hostArgs });
    } finally {
      restore('PELLIX_MICROSOFT_CLIENT_ID', previous.client);
      restore('DBUS_SESSION_BUS_ADDRESS', previous.bus);
    }
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await keyring?.stop();
    await services?.stop();
  });

  test('signs in with Microsoft through the system browser, shows the stages and cancels once on close', async () => {
    const events = await openEventStream(host);
    const { page, consoleLines } = await openApp(browser, host);
    const sent = await recordCommands(page);
    // The system browser is the test: it is handed the address and plays the user's part.
    const opened = [];
    await page.route(/\/invoke\/opener/, (route) => {
      opened.push(JSON.parse(route.request().postData()).url);
      return route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":null}' });
    });
    assert.equal(await page.textContent('.account-button strong'), 'No account connected');
    await page.click('.account-button');
    await page.click('.account-popover button:has-text("Microsoft")');
    await page.waitForSelector('dialog.account-dialog[open]');
    const start = page.locator('dialog.account-dialog .primary-button');

    // First attempt: a double click starts one sign-in; the user is held at the XSTS step and
    // closes the dialog there.
    services.hold('/xsts/authorize');
    await start.dblclick();
    await waitFor(() => opened.length === 1, 'the sign-in page to open');
    assert.equal(await start.textContent(), 'Waiting for browser sign-in…');
    assert.ok(await start.isDisabled());
    const first = await browserGet(services, opened[0]);
    assert.equal(first.status, 302, first.body);
    assert.match(first.location, /^http:\/\/127\.0\.0\.1:\d+\/.*code=/);
    const callback = await browserGet(services, first.location);
    assert.equal(callback.status, 200);
    await waitFor(() => services.arrivals.includes('/xsts/authorize'), 'the XSTS request');
    await page.waitForSelector('dialog.account-dialog .primary-button:has-text("Xbox XSTS…")');
    await page.click('dialog.account-dialog .quiet-button:has-text("Cancel")');
    await dialogClosed(page);
    services.release('/xsts/authorize');
    await waitFor(() => sent.some(([c]) => c === 'cancel_operation'), 'the cancel');
    assert.deepEqual(
      sent.filter(([c]) => c === 'begin_microsoft_login' || c === 'cancel_operation'),
      [['begin_microsoft_login', {}], ['cancel_operation', { id: 'auth-microsoft' }]],
    );
    assert.equal((await snapshot(host)).accounts.length, 0);

    // The backend ends the cancelled sign-in and says so.
    await waitFor(() => events.events.some((e) => e.name === 'microsoft-auth-result'), 'the end of the cancelled sign-in');
    assert.equal(events.events.find((e) => e.name === 'microsoft-auth-result').payload.error?.code, 'auth_cancelled');

    // Second attempt: Microsoft refuses it. The dialog shows why and can start again; closing it
    // now cancels nothing.
    await page.click('.account-popover button:has-text("Microsoft")');
    await page.waitForSelector('dialog.account-dialog[open]');
    await start.click();
    await waitFor(() => opened.length === 2, 'the second sign-in page');
    const asked = new URL(opened[1]).searchParams;
    const refused = new URL(asked.get('redirect_uri'));
    refused.search = new URLSearchParams({ error: 'server_error', state: asked.get('state') }).toString();
    await browserGet(services, refused.href);
    await page.waitForSelector('dialog.account-dialog .inline-error');
    assert.equal(await start.textContent(), 'Continue in browser');
    assert.ok(await start.isEnabled());
    await page.click('dialog.account-dialog .quiet-button:has-text("Cancel")');
    await dialogClosed(page);
    await waitFor(() => events.events.filter((e) => e.name === 'microsoft-auth-result').length === 2, 'the refused sign-in to end');

    // Third attempt, to the end: the account is added and plays.
    await page.click('.account-popover button:has-text("Microsoft")');
    await page.waitForSelector('dialog.account-dialog[open]');
    await start.click();
    await waitFor(() => opened.length === 3, 'the third sign-in page');
    const second = await browserGet(services, opened[2]);
    assert.equal(second.status, 302, second.body);
    assert.equal((await browserGet(services, second.location)).status, 200);
    await dialogClosed(page);
    await page.waitForSelector('.account-button strong:has-text("Steve")');
    await page.waitForSelector('.account-popover .account-row[data-account="Steve"] .account-provider:has-text("Microsoft")');
    const accounts = (await snapshot(host)).accounts;
    assert.deepEqual(accounts.map((a) => [a.provider, a.username, a.status]), [['microsoft', 'Steve', 'authenticated']]);
    assert.equal(sent.filter(([c]) => c === 'cancel_operation').length, 1);
    assert.deepEqual(consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)), []);
    events.close();
    await page.close();
  });

  test('signs in to Ely.by with a second factor, never keeping the password', async () => {
    const { page } = await openApp(browser, host);
    await openSection(page, 'accountSettings');
    await page.click('.accounts-panel button:has-text("Sign in to Ely.by")');
    const dialog = page.locator('dialog.account-dialog[open]');
    await dialog.waitFor();
    await dialog.locator('input[name="login"]').fill('alex');
    await dialog.locator('input[name="password"]').fill('hunter2');
    await dialog.locator('button[type="submit"]').click();
    // The service asks for the code: the field appears and the password has to be typed again.
    await dialog.locator('input[name="otp"]').waitFor();
    await dialog.locator('.inline-error').waitFor();
    assert.equal(await dialog.locator('input[name="password"]').inputValue(), '');
    assert.equal(await dialog.locator('input[name="login"]').inputValue(), 'alex');
    await dialog.locator('input[name="password"]').fill('hunter2');
    await dialog.locator('input[name="otp"]').fill('123456');
    await dialog.locator('button[type="submit"]').click();
    await dialogClosed(page);
    const row = page.locator('.accounts-panel .account-row[data-account="alex"]');
    await row.waitFor();
    assert.match(await row.locator('.account-provider').textContent(), /Ely\.by/);
    assert.equal(await row.locator('.account-uuid').textContent(), '4d4c4b4a49484746454443424140abcd');
    const accounts = (await snapshot(host)).accounts;
    assert.deepEqual(accounts.map((a) => [a.provider, a.username]).sort(), [['elyby', 'alex'], ['microsoft', 'Steve']]);
    await page.close();
  });

  // Continues from the two sign-ins above: the Microsoft account Steve and the Ely.by account alex.
  test('creates, renames, switches and removes accounts, refusing names the backend would refuse', async () => {
    const { page } = await openApp(browser, host);
    const sent = await recordCommands(page);
    await openSection(page, 'accountSettings');
    const panel = page.locator('.settings-window .accounts-panel');
    const field = panel.locator('.account-new input');
    for (const name of ['ab', 'abc-d']) {
      await field.fill(name);
      await panel.locator('.account-new button[type="submit"]').click();
    }
    // A seventeenth character does not go in.
    await field.fill('A'.repeat(17));
    assert.equal(await field.inputValue(), 'A'.repeat(16));
    await field.fill('Notch_1');
    await panel.locator('.account-new button[type="submit"]').click();
    await panel.locator('.account-row[data-account="Notch_1"]').waitFor();
    assert.deepEqual(sent.filter(([c]) => c === 'create_local_account').map(([, a]) => a.username), ['Notch_1']);
    assert.equal(await field.inputValue(), '');
    // The new local profile plays.
    await page.waitForSelector('.account-button strong:has-text("Notch_1")');
    await panel.locator('.account-row[data-account="Notch_1"] [aria-current="true"]').waitFor();

    // Rename it, switch to the Ely.by account, then remove the Microsoft one.
    await panel.locator('.account-row[data-account="Notch_1"] button[aria-label="Rename"]').click();
    await panel.locator('.account-inline-form input').fill('Notch_2');
    await panel.locator('.account-inline-form button[type="submit"]').click();
    await panel.locator('.account-row[data-account="Notch_2"]').waitFor();
    await panel.locator('.account-row[data-account="alex"] .account-switch').click();
    await page.waitForSelector('.account-button strong:has-text("alex")');
    await panel.locator('.account-row[data-account="alex"] .account-check').waitFor();
    await panel.locator('.account-row[data-account="Steve"] button[aria-label="Remove"]').click();
    await panel.locator('.account-confirm:has-text("Remove Steve?") button:has-text("Confirm")').click();
    await panel.locator('.account-row[data-account="Steve"]').waitFor({ state: 'detached' });
    assert.deepEqual((await snapshot(host)).accounts.map((a) => a.username).sort(), ['Notch_2', 'alex']);
    await page.close();
  });
});

describe('the Settings window and the game settings', () => {
  let mirror;
  let host;
  let browser;
  let data;
  const targets = [];

  before(async () => {
    mirror = await startMirror();
    host = await startTestHost({ args: mirror.hostArgs });
    data = host.data;
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mirror?.stop();
    rmSync(data, { recursive: true, force: true });
    for (const dir of targets) rmSync(dir, { recursive: true, force: true });
  });

  test('finds sections, keeps the tree open, cycles focus and opens where it is asked to', async () => {
    const { page } = await openApp(browser, host);
    await page.click('.language-button');
    await page.waitForSelector('dialog.settings-window[open]');
    assert.equal(await page.getAttribute('[data-section="language"]', 'aria-current'), 'page');
    assert.equal(await page.getAttribute('[data-group="launcher"]', 'aria-expanded'), 'true');
    assert.equal(await page.getAttribute('[data-group="visual"]', 'aria-expanded'), 'false');
    // Focus starts on the close button; Shift+Tab from it goes round to the last control.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Close');
    await page.keyboard.press('Shift+Tab');
    assert.ok(await page.evaluate(() => document.activeElement?.closest('dialog.settings-window') !== null));
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Close');
    // A collapsed branch takes no focus.
    assert.equal(await page.locator('#settings-branch-visual[inert]').count(), 1);

    await page.fill('.settings-search', 'память');
    assert.deepEqual(await page.locator('.settings-result').evaluateAll((els) => els.map((e) => e.dataset.result)), ['minecraft']);
    assert.equal(await page.locator('.settings-breadcrumb').count(), 0);
    await page.fill('.settings-search', ' MICA ');
    assert.deepEqual(await page.locator('.settings-result').evaluateAll((els) => els.map((e) => e.dataset.result)), ['materials']);
    await page.fill('.settings-search', 'zzzz');
    await page.waitForSelector('.settings-empty:has-text("No settings found")');
    // A result in a collapsed group opens that group and leaves the others as they were.
    await page.fill('.settings-search', 'mica');
    await page.click('[data-result="materials"]');
    assert.equal(await page.inputValue('.settings-search'), '');
    assert.equal(await page.textContent('.settings-breadcrumb strong'), 'Surfaces & transparency');
    assert.equal(await page.getAttribute('[data-group="visual"]', 'aria-expanded'), 'true');
    assert.equal(await page.getAttribute('[data-group="launcher"]', 'aria-expanded'), 'true');
    assert.equal(await page.getAttribute('[data-group="game"]', 'aria-expanded'), 'false');
    // Collapsing the current group keeps the section.
    await page.click('[data-group="visual"]');
    assert.equal(await page.textContent('.settings-breadcrumb strong'), 'Surfaces & transparency');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.settings-window', { state: 'detached' });
    // The Settings entry opens at Theme & colors whatever was current before.
    await page.click('[data-nav="settings"]');
    await page.waitForSelector('[data-panel="appearance"]');
    // A pressed button always shows the stored value; Light lists the light palettes.
    await page.click('.settings-group[aria-label="Color mode"] button:has-text("Light")');
    assert.equal(await page.getAttribute('.settings-group[aria-label="Color mode"] button:has-text("Light")', 'aria-pressed'), 'true');
    assert.equal(await page.getAttribute('.settings-group[aria-label="Color mode"] button:has-text("AMOLED")', 'aria-pressed'), 'false');
    assert.deepEqual(await page.locator('.settings-group[aria-label="Surface palette"] button').allTextContents(), ['Pellix White', 'Soft Light', 'Frost', 'Warm Light']);
    assert.equal(await page.getAttribute('.settings-group[aria-label="Surface palette"] button:has-text("Pellix White")', 'aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => localStorage.getItem('pellix-mode')), 'light');
    await page.close();
  });

  test('saves every game setting whole, drops edits on leaving, and reads them back after a restart', async () => {
    let { page } = await openApp(browser, host);
    const sent = await recordCommands(page);
    await openSection(page, 'minecraft');
    const form = page.locator('[data-panel="minecraft"]');
    const width = form.locator('label:has-text("Width") input');
    // An edit left unsaved is gone when the section is shown again.
    await width.fill('999');
    await openSection(page, 'downloads');
    await openSection(page, 'minecraft');
    assert.equal(await width.inputValue(), '1280');

    await width.fill('1600');
    await form.locator('label:has-text("Height") input').fill('900');
    await form.locator('label:has-text("JVM arguments") textarea').fill('-XX:+UseG1GC\n\n\n-Xmx6G');
    await form.locator('.memory-control').getByText('Pellix manages memory: custom heap arguments will be ignored.').waitFor();
    await form.locator('.toggle-setting:has-text("Fullscreen") [role="switch"]').click();
    await form.locator('.toggle-setting:has-text("Show snapshots") [role="switch"]').click();
    await form.locator('label:has-text("Minimum RAM") input').fill('1024');
    await form.locator('button:has-text("Save")').click();
    await waitFor(() => sent.some(([c]) => c === 'save_backend_settings'), 'the save');
    const [, { settings }] = sent.find(([c]) => c === 'save_backend_settings');
    assert.deepEqual(Object.keys(settings), [
      'instances_path', 'backup_before_changes', 'backup_retention', 'log_retention_days', 'update_checks', 'automatic_java', 'java_path',
      'memory_mode', 'min_memory', 'max_memory', 'jvm_args', 'game_args', 'width', 'height', 'fullscreen', 'concurrency', 'snapshots', 'active_account',
    ]);
    assert.deepEqual(settings.jvm_args, ['-XX:+UseG1GC', '-Xmx6G']);
    await waitFor(async () => (await snapshot(host)).settings.width === 1600, 'the stored width');

    // Downloads and Backups & logs save through the same record.
    await openSection(page, 'downloads');
    await page.locator('[data-panel="downloads"] label:has-text("Concurrent downloads") input').fill('6');
    await page.locator('[data-panel="downloads"] label:has-text("Check pack updates") input').uncheck();
    assert.equal(await page.locator('[data-panel="downloads"]').getByText('CurseForge is not connected in this version of Pellix.').count(), (await snapshot(host)).providers.curseforge.configured ? 0 : 1);
    await page.click('[data-panel="downloads"] button:has-text("Save")');
    await waitFor(() => sent.filter(([c]) => c === 'save_backend_settings').length === 2, 'the second save');
    await openSection(page, 'advanced');
    await page.locator('[data-panel="advanced"] label:has-text("Restore point retention") input').fill('12');
    await page.locator('[data-panel="advanced"] .glass-select-trigger[aria-label="Log retention"]').click();
    await page.click('.glass-select-option:has-text("Forever")');
    await page.click('[data-panel="advanced"] button:has-text("Save")');
    await waitFor(() => sent.filter(([c]) => c === 'save_backend_settings').length === 3, 'the third save');
    await waitFor(async () => (await snapshot(host)).settings.log_retention_days === 0, 'the stored retention');
    const stored = (await snapshot(host)).settings;
    assert.deepEqual(
      [stored.width, stored.height, stored.fullscreen, stored.snapshots, stored.jvm_args, stored.min_memory, stored.concurrency, stored.update_checks, stored.backup_retention],
      [1600, 900, true, true, ['-XX:+UseG1GC', '-Xmx6G'], 1024, 6, false, 12],
    );
    await page.close();

    // A new host on the same data folder: the forms show what was saved.
    await host.stop('SIGTERM', { keepData: true });
    host = await startTestHost({ args: mirror.hostArgs, data });
    ({ page } = await openApp(browser, host));
    await openSection(page, 'minecraft');
    assert.equal(await page.locator('[data-panel="minecraft"] label:has-text("Width") input').inputValue(), '1600');
    assert.equal(await page.locator('[data-panel="minecraft"] label:has-text("JVM arguments") textarea').inputValue(), '-XX:+UseG1GC\n-Xmx6G');
    assert.equal(await page.getAttribute('[data-panel="minecraft"] .toggle-setting:has-text("Fullscreen") [role="switch"]', 'aria-checked'), 'true');
    await openSection(page, 'downloads');
    assert.equal(await page.locator('[data-panel="downloads"] label:has-text("Concurrent downloads") input').inputValue(), '6');
    await openSection(page, 'advanced');
    assert.equal(await page.textContent('[data-panel="advanced"] .glass-select-trigger[aria-label="Log retention"]'), 'Forever');

    // Export writes the stored record where the save dialog points; reset brings back the
    // defaults, and the open form follows.
    const exported = join(data, 'exported-preferences.json');
    await request(host, 'POST', '/dialog', { body: JSON.stringify(exported) });
    await page.click('[data-panel="advanced"] button:has-text("Export preferences")');
    await waitFor(() => existsSync(exported), 'the exported file');
    assert.equal(JSON.parse(readFileSync(exported, 'utf8')).width, 1600);
    await page.click('[data-panel="advanced"] button:has-text("Reset game preferences")');
    await waitFor(async () => (await snapshot(host)).settings.width === 1280, 'the reset');
    await page.waitForSelector('[data-panel="advanced"] .glass-select-trigger[aria-label="Log retention"]:has-text("30 days")');
    await page.close();
  });

  test('a refused settings save names its reason, in English and in Russian', async () => {
    const stored = JSON.stringify((await snapshot(host)).settings);
    const reasons = {
      en: ['Invalid memory, resolution or concurrency', 'Identity arguments are managed by the selected account'],
      ru: ['Недопустимые значения памяти, разрешения или числа одновременных загрузок', 'Аргументы с данными игрока задаёт выбранный аккаунт'],
    };
    for (const language of ['en', 'ru']) {
      const { page } = await openApp(browser, host, `localStorage.setItem('pellix-language', '${language}')`);
      await openSection(page, 'minecraft');
      const form = page.locator('[data-panel="minecraft"]');
      // The width (the second field of the row), then an identity argument among the game's.
      const edits = [
        [form.locator('.settings-row label:nth-child(2) input'), '300'],
        [form.locator('textarea').nth(1), '--uuid\n0000'],
      ];
      for (const [index, [field, value]] of edits.entries()) {
        const before = await field.inputValue();
        await field.fill(value);
        await form.locator('.settings-save button').click();
        await page.waitForSelector('dialog.problem-dialog[open]');
        assert.equal(await page.textContent('.problem-dialog .error-message'), reasons[language][index], `${language} #${index}`);
        await page.click('.problem-dialog .dialog-actions .quiet-button');
        await page.waitForSelector('dialog.problem-dialog', { state: 'detached' });
        await field.fill(before);
      }
      // The pages after this test start in English.
      await page.evaluate(() => localStorage.setItem('pellix-language', 'en'));
      await page.close();
    }
    assert.equal(JSON.stringify((await snapshot(host)).settings), stored);
  });

  test('moves the instances to a chosen folder, showing the migration while it runs', async () => {
    await createVanillaInstance(host, 'Survival');
    const before = (await snapshot(host)).instances[0].directory;
    const { page } = await openApp(browser, host);
    await openSection(page, 'storage');
    const panel = page.locator('[data-panel="storage"]');
    await panel.locator('.storage-usage').waitFor();
    assert.match(await panel.locator('.storage-usage').textContent(), /^Used: \d+\.\d\d GB · Free: (\d+\.\d GB|—)$/);
    assert.equal(await panel.locator('.storage-breakdown dt').count(), 5);

    const sent = await recordCommands(page);
    // Clearing the cache asks first, then empties the cache folder and reads the report again.
    mkdirSync(join(data, 'cache', 'downloads'), { recursive: true });
    writeFileSync(join(data, 'cache', 'downloads', 'part.bin'), Buffer.alloc(65536));
    await panel.locator('button:has-text("Clear cache")').click();
    const clearing = page.getByRole('dialog', { name: 'Clear cache' });
    await clearing.locator('button:has-text("Clear")').first().click();
    await clearing.waitFor({ state: 'detached' });
    assert.ok(!existsSync(join(data, 'cache', 'downloads', 'part.bin')));
    assert.ok(existsSync(join(data, 'cache')));
    await waitFor(() => sent.filter(([c]) => c === 'storage_usage').length === 1, 'the report read again');

    const target = mkdtempSync(join(tmpdir(), 'pellix-storage-'));
    targets.push(target);
    const folder = join(target, 'games');
    mkdirSync(folder);
    // The native folder dialog answers the new folder; the migration's answer waits until the test
    // has seen the dialog busy.
    // A folder chosen and then cancelled changes nothing.
    await request(host, 'POST', '/dialog', { body: JSON.stringify(folder) });
    await panel.locator('button:has-text("Choose folder")').click();
    const changing = page.getByRole('dialog', { name: 'Change instance folder' });
    await changing.locator('button:has-text("Cancel")').click();
    await changing.waitFor({ state: 'detached' });
    assert.equal(sent.filter(([c]) => c === 'change_storage').length, 0);

    await request(host, 'POST', '/dialog', { body: JSON.stringify(folder) });
    let letGo;
    const held = new Promise((resolve) => (letGo = resolve));
    await page.route(/\/invoke\/change_storage$/, async (route) => {
      await held;
      return route.continue();
    });
    await panel.locator('button:has-text("Choose folder")').click();
    const dialog = page.getByRole('dialog', { name: 'Change instance folder' });
    await dialog.waitFor();
    assert.equal(await dialog.locator('.storage-chosen').textContent(), folder);
    await dialog.locator('button:has-text("Migrate existing")').click();
    await dialog.locator('button:has-text("Verifying and migrating…")').waitFor();
    assert.deepEqual(await dialog.locator('.dialog-actions button').evaluateAll((els) => els.map((b) => b.disabled)), [true, true, true]);
    await page.keyboard.press('Escape');
    assert.equal(await dialog.count(), 1);
    letGo();
    await dialog.waitFor({ state: 'detached' });
    await waitFor(async () => (await panel.locator('.storage-path').textContent()).startsWith(folder), 'the new folder in the panel');
    const moved = (await snapshot(host)).instances[0];
    assert.ok(moved.directory.startsWith(folder), JSON.stringify(moved));
    assert.ok(existsSync(moved.directory));
    assert.ok(!existsSync(before), 'the original copy is gone');
    await page.close();
  });

  test('the Discord switches send what they allow, show Disabled at once and hold after a reload', async () => {
    const sent = [];
    const record = (page) =>
      page.route(/\/invoke\/discord_presence_context$/, (route) => {
        sent.push(JSON.parse(route.request().postData() || '{}'));
        return route.continue();
      });
    const { page } = await openApp(browser, host, () => localStorage.setItem('pellix-language', 'en'));
    await record(page);
    await openSection(page, 'discord');
    const panel = '[data-panel="discord"] .discord-settings';
    const toggle = (title) => page.locator(`${panel} [role="switch"][aria-label="${title}"]`);
    const last = () => sent.at(-1)?.preferences;
    // This build speaks for no Discord application, so presence is unavailable while it is on.
    await page.waitForSelector(`${panel} [data-discord-status="unavailable"]`);
    for (const title of ['Discord Rich Presence', 'Show instance name', 'Show project names', 'Show installations and downloads', 'Show current Pellix page'])
      assert.equal(await toggle(title).getAttribute('aria-checked'), 'true', title);

    await toggle('Show instance name').click();
    await waitFor(() => last()?.instanceNames === false, 'a context without instance names');
    assert.deepEqual(last(), { enabled: true, instanceNames: false, projectNames: true, downloads: true, currentPage: true });
    assert.equal(sent.at(-1).view.kind, 'settings');

    await toggle('Discord Rich Presence').click();
    assert.equal(await page.textContent(`${panel} [role="status"]`), 'Disabled');
    await waitFor(() => last()?.enabled === false, 'a context with presence off');
    assert.equal(last().instanceNames, false);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('pellix-visual')));
    assert.equal(stored.discordEnabled, false);
    assert.equal(stored.discordInstanceNames, false);

    // After a reload the switches stay where they were left, and so does the first context sent.
    sent.length = 0;
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
    await waitFor(() => sent.length > 0, 'the first context after the reload');
    assert.equal(sent[0].preferences.enabled, false);
    assert.equal(sent[0].preferences.instanceNames, false);
    await openSection(page, 'discord');
    assert.equal(await toggle('Discord Rich Presence').getAttribute('aria-checked'), 'false');
    assert.equal(await toggle('Show instance name').getAttribute('aria-checked'), 'false');
    assert.equal(await toggle('Show project names').getAttribute('aria-checked'), 'true');
    await toggle('Discord Rich Presence').click();
    await waitFor(() => last()?.enabled === true, 'presence on again');
    await page.close();
  });
});
