// Refusals the player can cause, through the real backend in pellix-testhost, in English and in
// Russian: each says why in the window's language and, beside a reason the player can act on, what
// to do (not "try again" and "copy the support details"). And what a build without a Microsoft
// client id or a Discord application id shows: the Microsoft choice disabled with its marker and
// tooltip, and Discord presence "unavailable" while its switch is on.
import assert from 'node:assert/strict';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, unlinkSync, writeFileSync, ftruncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createVanillaInstance, invoke, launchBrowser, openApp, openSettingsSection as openSection, request, startMirror, startTestHost, waitFor } from './harness.mjs';

const kLanguages = ['en', 'ru'];

// The reason and the hint each refusal shows, as the interface writes them.
const kShown = {
  notPicture: {
    en: ['Image is invalid or exceeds the decoding limit', 'Choose another picture: PNG, JPEG or WebP, up to 32 MB.'],
    ru: ['Изображение повреждено или слишком велико для декодирования', 'Выберите другое изображение: PNG, JPEG или WebP размером до 32 МБ.'],
  },
  pictureTooLarge: {
    en: ['Choose a PNG, JPEG or WebP image up to 32 MB', 'Choose another picture: PNG, JPEG or WebP, up to 32 MB.'],
    ru: ['Выберите изображение PNG, JPEG или WebP размером до 32 МБ', 'Выберите другое изображение: PNG, JPEG или WebP размером до 32 МБ.'],
  },
  preferenceFile: {
    en: ['Invalid preference file', 'Choose a file saved with “Export preferences”.'],
    ru: ['Это не файл настроек Pellix', 'Выберите файл, сохранённый кнопкой «Экспорт настроек».'],
  },
  preferenceValues: {
    en: ['Invalid preference values', 'Choose a file saved with “Export preferences”, or correct the values in this one.'],
    ru: ['В файле настроек недопустимые значения', 'Выберите файл, сохранённый кнопкой «Экспорт настроек», или исправьте значения в этом.'],
  },
  preferenceSize: {
    en: ['Preference file too large', 'Choose a preference file of at most 1 MB.'],
    ru: ['Файл настроек слишком большой', 'Выберите файл настроек размером не больше 1 МБ.'],
  },
  driveRoot: {
    en: ['Choose a dedicated absolute folder, not a drive root', 'Choose or create a separate empty folder for the instances, outside the Pellix data folder.'],
    ru: ['Выберите отдельную папку с полным путём, а не корень диска', 'Выберите или создайте отдельную пустую папку для экземпляров вне папки данных Pellix.'],
  },
  insideCache: {
    en: ['Choose an instance folder outside Pellix cache, Java, logs and internal storage', 'Choose or create a separate empty folder for the instances, outside the Pellix data folder.'],
    ru: ['Выберите папку экземпляров вне кэша, Java, логов и служебных папок Pellix', 'Выберите или создайте отдельную пустую папку для экземпляров вне папки данных Pellix.'],
  },
  screenshotGone: {
    en: ['Screenshot not found', 'It was moved or deleted outside Pellix. Open the Screenshots page again to see the current pictures.'],
    ru: ['Скриншот не найден', 'Его переместили или удалили вне Pellix. Откройте страницу «Скриншоты» снова, чтобы увидеть актуальные изображения.'],
  },
};

// A 2×2 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

// The problem dialog's reason and hint, then closes it.
async function problem(page) {
  const dialog = page.locator('dialog.problem-dialog[open]');
  await dialog.waitFor();
  const shown = [await dialog.locator('.error-message').textContent(), await dialog.locator('.error-hint').textContent()];
  await dialog.locator('.runtime-close').click();
  await dialog.waitFor({ state: 'detached' });
  return shown;
}

describe('refusals say why, in the window’s language', () => {
  let mirror;
  let host;
  let browser;
  let files;
  let instance;
  const previousClient = process.env.PELLIX_MICROSOFT_CLIENT_ID;

  before(async () => {
    // A build without a Microsoft application id, unless the build itself carries one.
    delete process.env.PELLIX_MICROSOFT_CLIENT_ID;
    mirror = await startMirror();
    host = await startTestHost({ args: mirror.hostArgs });
    browser = await launchBrowser();
    files = mkdtempSync(join(tmpdir(), 'pellix-refusals-'));
    instance = (await createVanillaInstance(host, 'Survival')).id;
  });
  after(async () => {
    if (previousClient !== undefined) process.env.PELLIX_MICROSOFT_CLIENT_ID = previousClient;
    await browser?.close();
    await host?.stop();
    await mirror?.stop();
    if (files) rmSync(files, { recursive: true, force: true });
  });

  const choose = (path) => request(host, 'POST', '/dialog', { body: JSON.stringify(path) });
  // Runs `check` on a fresh page in the language, closing the page whatever happens (a page left
  // open keeps its event stream to the host).
  const inEach = async (check) => {
    for (const language of kLanguages) {
      const { page } = await openApp(browser, host, `localStorage.setItem('pellix-language', '${language}')`);
      try {
        await check(page, language);
      } finally {
        await page.close();
      }
    }
  };

  test('a custom background that is no picture, or too large, names the backend’s reason', async () => {
    writeFileSync(join(files, 'notes.png'), 'not a picture');
    // One byte over 32 MiB, without writing it out.
    const large = openSync(join(files, 'large.png'), 'w');
    ftruncateSync(large, 32 * 1024 * 1024 + 1);
    closeSync(large);
    await inEach(async (page, language) => {
      const panel = await openSection(page, 'background');
      await panel.locator('button[data-source="pellix"]').click();
      const importButton = panel.locator('.settings-actions button').filter({ hasText: language === 'en' ? 'Choose custom image' : 'Выбрать своё изображение' });
      await choose(join(files, 'notes.png'));
      await importButton.click();
      assert.deepEqual(await problem(page), kShown.notPicture[language], language);
      await choose(join(files, 'large.png'));
      await importButton.click();
      assert.deepEqual(await problem(page), kShown.pictureTooLarge[language], language);
    });
  });

  test('importing preferences that are no settings record, hold invalid values or are too large names why', async () => {
    const list = join(files, 'list.json');
    writeFileSync(list, '[1,2,3]');
    const values = join(files, 'values.json');
    writeFileSync(values, JSON.stringify({ concurrency: 9 }));
    const large = join(files, 'large.json');
    writeFileSync(large, ' '.repeat(1024 * 1024) + '{}');
    const stored = JSON.stringify((await invoke(host, 'backend_snapshot', { localOnly: true })).ok.settings);
    await inEach(async (page, language) => {
      const panel = await openSection(page, 'advanced');
      const importButton = panel.locator('.settings-actions button').filter({ hasText: language === 'en' ? 'Import preferences' : 'Импорт настроек' });
      for (const [file, shown] of [
        [list, kShown.preferenceFile],
        [values, kShown.preferenceValues],
        [large, kShown.preferenceSize],
      ]) {
        await choose(file);
        await importButton.click();
        assert.deepEqual(await problem(page), shown[language], `${language} ${file}`);
      }
    });
    // The backend answers settings "Invalid preference file" for a list, not the JSON reader's text.
    await choose(list);
    const answer = await invoke(host, 'import_preferences');
    assert.deepEqual([answer.error?.code, answer.error?.message], ['settings', 'Invalid preference file'], JSON.stringify(answer));
    assert.equal(JSON.stringify((await invoke(host, 'backend_snapshot', { localOnly: true })).ok.settings), stored);
  });

  test('a storage folder at a drive root or inside the cache is refused with its own reason', async () => {
    const insideCache = join(host.data, 'cache', 'games');
    mkdirSync(insideCache, { recursive: true });
    await inEach(async (page, language) => {
      const panel = await openSection(page, 'storage');
      await panel.locator('.storage-usage').waitFor();
      for (const [folder, shown] of [
        ['/', kShown.driveRoot],
        [insideCache, kShown.insideCache],
      ]) {
        await choose(folder);
        await panel.locator('.settings-actions button').filter({ hasText: language === 'en' ? 'Choose folder' : 'Выбрать папку' }).click();
        const dialog = page.getByRole('dialog', { name: language === 'en' ? 'Change instance folder' : 'Изменить папку экземпляров' });
        await dialog.waitFor();
        await dialog.locator('button').filter({ hasText: language === 'en' ? 'New instances only' : 'Только новые' }).click();
        assert.deepEqual(await problem(page), shown[language], `${language} ${folder}`);
        await dialog.locator('.runtime-close').click();
        await dialog.waitFor({ state: 'detached' });
      }
    });
  });

  test('a screenshot deleted after the page listed it is "not found"', async () => {
    // The picture is there when the page opens and gone by the time it is clicked.
    await inEach(async (page, language) => {
      const picture = join(host.data, 'instances', instance, 'screenshots', `gone-${language}.png`);
      writeFileSync(picture, PNG);
      await page.click('[data-nav="screenshots"]');
      const card = page.locator(`.screenshot-card[data-instance="${instance}"]`);
      await card.waitFor();
      unlinkSync(picture);
      await card.locator('button.screenshot-open').click();
      assert.deepEqual(await problem(page), kShown.screenshotGone[language], language);
    });
  });

  test('without a Microsoft client id the choice is disabled, marked and says what it needs', async (t) => {
    const microsoft = (await invoke(host, 'backend_snapshot', { localOnly: true })).ok.providers.microsoft;
    if (microsoft.configured) return t.skip('this build carries a Microsoft application id');
    assert.deepEqual(microsoft, { configured: false, requirement: 'Microsoft sign-in is not configured in this build' });
    const shown = {
      en: ['Unavailable', 'Microsoft sign-in is not configured in this build'],
      ru: ['Недоступен', 'Вход через Microsoft не настроен в этой сборке'],
    };
    await inEach(async (page, language) => {
      await page.click('.account-button');
      const button = page.locator('.account-popover .account-sign-in button:has(.microsoft-logo)');
      await button.waitFor();
      assert.equal(await button.isDisabled(), true, language);
      assert.equal(await button.locator('.badge').textContent(), shown[language][0]);
      assert.equal(await button.getAttribute('data-tooltip'), shown[language][1]);
      // The tooltip shows on hover, although the button is disabled.
      await button.hover();
      await page.waitForSelector('.pellix-tooltip');
      assert.equal(await page.textContent('.pellix-tooltip'), shown[language][1]);
    });
  });

  test('without a Discord application id presence reads "unavailable" while its switch is on', async () => {
    const shown = { en: 'Discord not running or unavailable', ru: 'Discord не запущен или недоступен' };
    const off = { en: 'Disabled', ru: 'Выключено' };
    await inEach(async (page, language) => {
      const panel = await openSection(page, 'discord');
      const status = panel.locator('[role="status"][data-discord-status]');
      await panel.locator('[data-discord-status="unavailable"]').waitFor();
      assert.equal(await status.textContent(), shown[language]);
      // Off reads "disabled"; on again, "unavailable" once more.
      const main = panel.locator('[role="switch"][aria-label="Discord Rich Presence"]');
      await main.click();
      assert.equal(await status.textContent(), off[language]);
      await main.click();
      await panel.locator('[data-discord-status="unavailable"]').waitFor();
      assert.equal(await status.textContent(), shown[language]);
    });
  });
});
