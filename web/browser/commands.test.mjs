// The instance and settings commands as the interface calls them: editing, renaming and deleting an instance, its
// content manager over real files, installing content from the mirror's Modrinth, the settings page with the approval of code-loading JVM options,
// and carrying the preferences to another installation. The backend is the real one in
// pellix-testhost; pellix-test-mirror publishes the game the instances are made from and played with.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invoke, openEventStream, request, startMirror, startTestHost, waitFor } from './harness.mjs';

const BUSY = { code: 'instance_in_use', message: 'This instance is already preparing or running' };
// Harmless for the stand-in game, but an option that can load code: it needs the user's approval.
const NATIVES = '-Djava.library.path=/opt/pellix-natives';

function pick(error) {
  return error && typeof error === 'object' ? { code: error.code, message: error.message } : error;
}

// A ZIP archive of stored entries, as a jar holding only text files is.
function zip(files) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of Object.entries(files)) {
    const nameBytes = Buffer.from(name);
    const data = Buffer.from(text);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(centrals.length / 2, 8);
  end.writeUInt16LE(centrals.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const fabricMod = (id) => zip({ 'fabric.mod.json': JSON.stringify({ id, name: id, version: '1.0', schemaVersion: 1 }) });

describe('the library through pellix-testhost', () => {
  let mirror;
  let host;
  let stream;
  const state = {};

  const stored = () => JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8'));
  const record = (id) => JSON.parse(readFileSync(join(host.data, 'instances', id, 'instance.json'), 'utf8'));
  const answerDialog = (answer) => request(host, 'POST', '/dialog', { body: JSON.stringify(answer) });

  async function create(name, loader = 'vanilla', loaderVersion = null) {
    const reply = await invoke(host, 'create_instance', { name, minecraft: '1.21.1', loader, loaderVersion });
    assert.equal(reply.ok?.status, 'ready', JSON.stringify(reply));
    return reply.ok.id;
  }

  async function play(id) {
    const from = stream.events.length;
    const launched = await invoke(host, 'launch_instance', { id });
    assert.ok(Number.isInteger(launched.ok), JSON.stringify(launched));
    const outputOf = () =>
      stream.events.slice(from).filter((e) => e.name === 'process-output-batch' && e.payload.id === id).flatMap((e) => e.payload.lines);
    await waitFor(() => outputOf().includes('READY'), `the game of ${id}`);
    return {
      lines: outputOf(),
      async stop() {
        assert.deepEqual(await invoke(host, 'stop_instance', { id, force: true }), { ok: null });
        await waitFor(() => stream.events.slice(from).some((e) => e.name === 'process-exited' && e.payload.id === id), `the exit of ${id}`);
      },
    };
  }

  before(async () => {
    mirror = await startMirror();
    // An installation whose settings already hold a code-loading option nobody approved.
    host = await startTestHost({
      args: mirror.hostArgs,
      seed: (data) => writeFileSync(join(data, 'settings.json'), JSON.stringify({ settings: { jvm_args: [NATIVES] } })),
    });
    stream = await openEventStream(host);
    assert.equal((await invoke(host, 'create_local_account', { username: 'Steve' })).ok?.username, 'Steve');
    state.id = await create('Survival');
  });
  after(async () => {
    stream?.close();
    await host?.stop();
    await mirror?.stop();
  });

  test('a code-loading option in the settings is approved by saving them, and only then launches', async () => {
    const REVIEW = { code: 'java_consent', message: 'Review JVM code-loading arguments in Minecraft settings before launch' };
    assert.deepEqual(pick((await invoke(host, 'launch_instance', { id: state.id })).error), REVIEW);
    const settings = stored().settings;
    assert.deepEqual(settings.jvm_args, [NATIVES]);

    // Answered Cancel: nothing is approved, the launch stays refused.
    await answerDialog(null);
    assert.deepEqual(pick((await invoke(host, 'save_backend_settings', { settings })).error), {
      code: 'java_consent',
      message: 'JVM code-loading arguments were not approved',
    });
    assert.deepEqual(stored().trusted_jvm, []);
    assert.deepEqual(pick((await invoke(host, 'launch_instance', { id: state.id })).error), REVIEW);

    // Answered OK: the approval is kept and the game starts with the option.
    await answerDialog('ok');
    assert.deepEqual(await invoke(host, 'save_backend_settings', { settings: { ...settings, width: 1024 } }), { ok: null });
    assert.equal(stored().trusted_jvm.length, 1);
    assert.equal(stored().settings.width, 1024);
    const game = await play(state.id);
    assert.ok(game.lines.includes('JVM ' + NATIVES), game.lines.join('\n'));
    await game.stop();
  });

  test('the details page edits and renames an instance; delete waits for the game to end', async () => {
    const sent = { ...record(state.id), name: ' Renamed world ', favorite: true, status: 'broken', minecraft: '1.0', overrides: { ...record(state.id).overrides, width: 800, game_args: ['--pellix-edited'] } };
    const updated = await invoke(host, 'update_instance', { instance: sent });
    assert.equal(updated.ok?.name, ' Renamed world ', JSON.stringify(updated));
    assert.equal(updated.ok.status, 'ready');
    assert.equal(updated.ok.minecraft, '1.21.1');
    assert.deepEqual(record(state.id), updated.ok);
    assert.equal(stored().instance_catalog.find((r) => r.id === state.id).name, ' Renamed world ');

    const game = await play(state.id);
    assert.ok(game.lines.includes('ARG --pellix-edited'), game.lines.join('\n'));
    assert.deepEqual(pick((await invoke(host, 'update_instance', { instance: { ...sent, name: 'Other' } })).error), BUSY);
    assert.deepEqual(pick((await invoke(host, 'delete_instance', { id: state.id, confirmed: true })).error), BUSY);
    await game.stop();
    assert.equal(record(state.id).name, ' Renamed world ');

    const doomed = await create('Doomed');
    const folder = join(host.data, 'instances', doomed);
    assert.deepEqual(pick((await invoke(host, 'delete_instance', { id: doomed, confirmed: false })).error), {
      code: 'confirmation',
      message: 'Confirm deletion of this instance and its worlds',
    });
    assert.ok(existsSync(folder));
    assert.deepEqual(await invoke(host, 'delete_instance', { id: doomed, confirmed: true }), { ok: null });
    assert.ok(!existsSync(folder));
    assert.ok(!stored().instance_catalog.some((r) => r.id === doomed));
    assert.deepEqual(stored().activity.filter((a) => a.instance === doomed).map((a) => [a.kind, a.message]).at(-1), ['instance_removed', 'Doomed']);
  });

  test('the content manager over a real instance: inventory, worlds, files from disk, actions, rollback', async () => {
    const id = await create('Modded', 'fabric', '0.16.5');
    const folder = join(host.data, 'instances', id);
    writeFileSync(join(folder, 'mods', 'sodium.jar'), fabricMod('sodium'));
    mkdirSync(join(folder, 'saves', 'World'), { recursive: true });
    writeFileSync(join(folder, 'saves', 'World', 'level.dat'), 'x');

    const inventory = await invoke(host, 'content_inventory', { id });
    assert.deepEqual(inventory.ok.items.map((i) => [i.name, i.enabled, i.source]), [['sodium', true, 'local']]);
    const worlds = await invoke(host, 'content_worlds', { id });
    assert.deepEqual(worlds.ok.map((w) => w.name), ['World']);
    assert.ok(Number.isInteger(worlds.ok[0].modified));

    const offered = join(host.data, 'offered');
    mkdirSync(offered);
    writeFileSync(join(offered, 'lithium.jar'), fabricMod('lithium'));
    writeFileSync(join(offered, 'sodium-again.jar'), fabricMod('sodium'));
    const paths = [join(offered, 'lithium.jar'), join(offered, 'sodium-again.jar')];
    await answerDialog(paths);
    assert.deepEqual(await invoke(host, 'choose_content_files'), { ok: paths });
    assert.deepEqual(await invoke(host, 'choose_content_files'), { ok: [] });
    const inspected = await invoke(host, 'inspect_content_files', { id, paths });
    assert.deepEqual(inspected.ok.map((r) => [r.name, r.kind, r.loader, r.compatibility, r.file]), [
      ['lithium', 'mod', 'fabric', 'possible', paths[0]],
      ['sodium', 'mod', 'fabric', 'incompatible', paths[1]],
    ]);
    assert.equal(inspected.ok[1].issue.reason, 'duplicate');

    const from = stream.events.length;
    const [sodium] = inventory.ok.items;
    const disabled = await invoke(host, 'content_action', { id, ids: [sodium.id], action: 'disable' });
    assert.deepEqual(disabled.ok.items.map((i) => [i.name, i.enabled]), [['sodium', false]]);
    assert.ok(!existsSync(join(folder, 'mods', 'sodium.jar')));
    const stale = await invoke(host, 'content_action', { id, ids: ['gone'], action: 'enable' });
    assert.deepEqual(pick(stale.error), { code: 'content_missing', message: 'Content selection changed; rescan' });
    const restored = await invoke(host, 'content_rollback', { id });
    assert.deepEqual(restored.ok.items.map((i) => [i.name, i.enabled]), [['sodium', true]]);
    assert.ok(existsSync(join(folder, 'mods', 'sodium.jar')));
    await waitFor(() => stream.events.slice(from).filter((e) => e.name === 'content-changed').length === 3, 'three content changes');
    assert.ok(stream.events.slice(from).every((e) => e.name !== 'content-changed' || e.payload.id === id));
    assert.ok(!stream.events.slice(from).some((e) => e.name === 'activity-task'));

    // While the game runs the manager shows what content.json holds and changes nothing.
    const game = await play(id);
    writeFileSync(join(folder, 'mods', 'lithium.jar'), fabricMod('lithium'));
    assert.deepEqual((await invoke(host, 'content_inventory', { id })).ok, restored.ok);
    assert.deepEqual(pick((await invoke(host, 'content_action', { id, ids: [sodium.id], action: 'remove' })).error), BUSY);
    await game.stop();
    assert.deepEqual((await invoke(host, 'content_inventory', { id })).ok.items.map((i) => i.name).sort(), ['lithium', 'sodium']);
  });

  test('provider content over a real instance: preview, install with its dependency, updates, bulk, files from disk', async () => {
    const id = await create('Provided', 'fabric', '0.16.5');
    const folder = join(host.data, 'instances', id);
    const ask = { id, project: 'mirror-sodium', kind: 'mod', beta: false };
    const preview = await invoke(host, 'content_preview', ask);
    assert.deepEqual(
      preview.ok?.items.map((i) => [i.project, i.number, i.required]),
      [
        ['mirror-sodium', '1.0.0', false],
        ['mirror-lib', '1.0.0', true],
      ],
      JSON.stringify(preview),
    );
    assert.equal(preview.ok.world, null);

    // A fingerprint that is not the reviewed plan's installs nothing.
    const refused = await invoke(host, 'install_content', { ...ask, fingerprint: '0'.repeat(64), taskId: randomUUID() });
    assert.deepEqual(pick(refused.error), { code: 'content_plan_changed', message: 'Install plan changed; review it again' });
    assert.ok(!existsSync(join(folder, 'mods', 'mirror-sodium-1.0.0.jar')));

    const from = stream.events.length;
    const installed = await invoke(host, 'install_content', { ...ask, fingerprint: preview.ok.fingerprint });
    assert.deepEqual(installed.ok?.items.map((i) => [i.path, i.source]).sort(), [
      ['mods/mirror-lib-1.0.0.jar', 'modrinth'],
      ['mods/mirror-sodium-1.0.0.jar', 'modrinth'],
    ], JSON.stringify(installed));
    await waitFor(() => stream.events.slice(from).some((e) => e.name === 'content-changed' && e.payload.id === id), 'the content change');
    const task = stream.events.slice(from).filter((e) => e.name === 'activity-task').at(-1).payload;
    assert.deepEqual([task.status, task.projectId, task.versionId], ['completed', 'mirror-sodium', 'sodium-100']);

    // Both are at their newest release; asking for the installed library again plans it unchanged.
    const updates = await invoke(host, 'content_updates', { id, beta: false, allowedProviders: null });
    assert.deepEqual(updates.ok?.items.map((i) => i.update), [null, null], JSON.stringify(updates));
    const bulk = await invoke(host, 'bulk_content_preview', { id, requests: [{ project: 'mirror-lib', kind: 'mod', beta: false }] });
    assert.deepEqual(bulk.ok?.map((plan) => plan.items.map((i) => i.project)), [['mirror-lib']], JSON.stringify(bulk));
    const reinstalled = await invoke(host, 'bulk_install_content', {
      id,
      requests: [{ project: 'mirror-lib', kind: 'mod', beta: false, fingerprint: bulk.ok[0].fingerprint }],
    });
    assert.deepEqual(reinstalled.ok?.items.length, 2, JSON.stringify(reinstalled));

    // A jar from disk joins them; the same jar again is refused.
    const offered = join(host.data, 'offered-provided');
    mkdirSync(offered);
    writeFileSync(join(offered, 'phosphor.jar'), fabricMod('phosphor'));
    const imported = await invoke(host, 'import_content_files', { id, paths: [join(offered, 'phosphor.jar')], world: null });
    assert.deepEqual(imported.ok?.items.map((i) => i.path).sort(), ['mods/mirror-lib-1.0.0.jar', 'mods/mirror-sodium-1.0.0.jar', 'mods/phosphor.jar'], JSON.stringify(imported));
    const again = await invoke(host, 'import_content_files', { id, paths: [join(offered, 'phosphor.jar')] });
    assert.deepEqual(pick(again.error), { code: 'content_duplicate', message: 'This file is already installed' });
    // The feed has the content changes and the two refusals; the installs add no task entry.
    const kinds = stored().activity.filter((a) => a.instance === id).map((a) => a.kind);
    assert.deepEqual(kinds.filter((k) => !k.startsWith('content_')), ['instance_installed', 'operation_failed', 'operation_failed'], kinds.join());
    assert.ok(kinds.includes('content_install'), kinds.join());
  });

  test('preferences exported here and imported into a fresh installation give the same settings', async () => {
    const settings = { ...stored().settings, height: 900, concurrency: 6, log_retention_days: 90, game_args: ['--demo'] };
    assert.deepEqual(await invoke(host, 'save_backend_settings', { settings }), { ok: null });
    const file = join(host.data, 'pellix-preferences.json');
    await answerDialog(file);
    assert.deepEqual(await invoke(host, 'export_preferences'), { ok: null });
    const exported = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(exported.instances_path, null);
    assert.equal(exported.active_account, null);

    const fresh = await startTestHost();
    try {
      const freshSettings = () => JSON.parse(readFileSync(join(fresh.data, 'settings.json'), 'utf8')).settings;
      // The option that loads code is asked about again on the other installation: first refused.
      await request(fresh, 'POST', '/dialog', { body: JSON.stringify(file) });
      await request(fresh, 'POST', '/dialog', { body: 'null' });
      assert.equal(pick((await invoke(fresh, 'import_preferences')).error).code, 'java_consent');
      await request(fresh, 'POST', '/dialog', { body: JSON.stringify(file) });
      await request(fresh, 'POST', '/dialog', { body: JSON.stringify('ok') });
      assert.deepEqual(await invoke(fresh, 'import_preferences'), { ok: null });
      // The same settings; the default account belongs to the installation it was made on.
      const expected = { ...stored().settings, active_account: null };
      assert.deepEqual(freshSettings(), expected);
      // Cancelling the dialog changes nothing.
      assert.deepEqual(await invoke(fresh, 'import_preferences'), { ok: null });
      assert.deepEqual(freshSettings(), expected);
    } finally {
      await fresh.stop();
    }
  });

  test('each argument refusal of these commands', async () => {
    const arg = (command, key, why) => `invalid args \`${key}\` for command \`${command}\`: ${why}`;
    const missing = (command, key) => arg(command, key, `command ${command} missing required key ${key}`);
    const UNSAFE = { code: 'unsafe_path', message: 'Invalid instance ID' };
    const RELATIVE = { code: 'content_file', message: 'Content files must be given by absolute path' };
    const base = stored().settings;
    const cases = [
      ['update_instance', {}, missing('update_instance', 'instance')],
      ['update_instance', { instance: 'Survival' }, arg('update_instance', 'instance', 'invalid type: string "Survival", expected struct Instance')],
      ['update_instance', { instance: { ...record(state.id), name: '   ' } }, { code: 'instance', message: 'Instance name required' }],
      ['update_instance', { instance: { ...record(state.id), overrides: { memory_mode: 'Auto' } } }, { code: 'memory', message: 'Unknown memory mode' }],
      ['update_instance', { instance: { ...record(state.id), overrides: { width: 319 } } }, { code: 'settings', message: 'Resolution is too small' }],
      ['update_instance', { instance: { ...record(state.id), id: '../x' } }, UNSAFE],
      ['delete_instance', { id: state.id }, missing('delete_instance', 'confirmed')],
      ['delete_instance', { id: state.id, confirmed: 'yes' }, arg('delete_instance', 'confirmed', 'invalid type: string "yes", expected a boolean')],
      ['delete_instance', { id: '../x', confirmed: true }, UNSAFE],
      ['open_instance_folder', { id: state.id }, missing('open_instance_folder', 'folder')],
      ['open_instance_folder', { id: state.id, folder: 'Mods' }, { code: 'unsafe_path', message: 'Unsupported instance folder' }],
      ['open_instance_folder', { id: state.id, folder: '../..' }, { code: 'unsafe_path', message: 'Unsupported instance folder' }],
      ['content_inventory', {}, missing('content_inventory', 'id')],
      ['content_inventory', { id: '../x' }, UNSAFE],
      ['content_worlds', { id: 7 }, arg('content_worlds', 'id', 'invalid type: integer `7`, expected a string')],
      ['content_action', { id: state.id, ids: 'all', action: 'enable' }, arg('content_action', 'ids', 'invalid type: string "all", expected a sequence')],
      ['content_action', { id: state.id, ids: [] }, missing('content_action', 'action')],
      ['content_rollback', { id: state.id }, { code: 'content_snapshot', message: 'No content snapshot available' }],
      ['inspect_content_files', { id: state.id }, missing('inspect_content_files', 'paths')],
      ['content_preview', { id: state.id, project: 'mirror-lib', kind: 'mod' }, missing('content_preview', 'beta')],
      ['install_content', { id: state.id, project: 'mirror-lib', kind: 'mod', beta: false }, missing('install_content', 'fingerprint')],
      ['bulk_content_preview', { id: state.id, requests: [] }, { code: 'dependency', message: 'Select between 1 and 100 projects' }],
      ['bulk_install_content', { id: state.id, requests: [{ kind: 'mod', beta: false }] }, arg('bulk_install_content', 'requests', 'missing field `project`')],
      ['content_updates', { id: state.id }, missing('content_updates', 'beta')],
      ['import_content_files', { id: state.id, paths: ['/nowhere.jar'], taskId: 'x' }, { code: 'task', message: 'Invalid task ID' }],
      ['inspect_content_files', { id: state.id, paths: ['settings.json'] }, RELATIVE],
      ['import_content_files', { id: state.id, paths: ['/nowhere.jar', 'instances/x.jar'] }, RELATIVE],
      ['save_backend_settings', {}, missing('save_backend_settings', 'settings')],
      ['save_backend_settings', { settings: { ...base, memory_mode: 'Auto' } }, { code: 'memory', message: 'Unknown memory mode' }],
      ['save_backend_settings', { settings: { ...base, concurrency: 9 } }, { code: 'settings', message: 'Invalid memory, resolution or concurrency' }],
      ['save_backend_settings', { settings: { ...base, instances_path: '/elsewhere' } }, { code: 'storage_path', message: 'Use the storage migration dialog to change instance folders' }],
      ['save_backend_settings', { settings: { ...base, log_retention_days: 14 } }, { code: 'settings', message: 'Invalid retention settings' }],
      ['save_backend_settings', { settings: { ...base, active_account: randomUUID() } }, { code: 'account', message: 'Default account no longer exists' }],
      ['save_backend_settings', { settings: { ...base, java_path: 'java' } }, { code: 'java_path', message: 'Choose an absolute path to a Java executable' }],
    ];
    const settingsBefore = readFileSync(join(host.data, 'settings.json'), 'utf8');
    for (const [command, args, expected] of cases) {
      const answer = await invoke(host, command, args);
      assert.deepEqual(pick(answer.error), expected, `${command} ${JSON.stringify(args)}`);
    }
    // An unreadable preference file is refused before anything is stored.
    const big = join(host.data, 'big.json');
    writeFileSync(big, ' '.repeat(1048577));
    await answerDialog(big);
    assert.deepEqual(pick((await invoke(host, 'import_preferences')).error), { code: 'settings', message: 'Preference file too large' });
    assert.equal(readFileSync(join(host.data, 'settings.json'), 'utf8'), settingsBefore);
    // None of them left a busy mark: the instance still edits.
    assert.ok((await invoke(host, 'update_instance', { instance: record(state.id) })).ok);
  });
});
