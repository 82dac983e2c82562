// The main road from the interface's command surface: a new user picks a version, creates vanilla
// and Fabric instances, prepares and plays them, and stops the game; cancellation, the busy marks
// and every argument refusal of these commands. The backend is the real one in pellix-testhost; the
// publisher's, Fabric's and Quilt's services are pellix-test-mirror, which publishes the fake game.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { invoke, openEventStream, request, startMirror, startTestHost, waitFor } from './harness.mjs';

const BUSY = { code: 'instance_in_use', message: 'This instance is already preparing or running' };
const CANCELLED = { code: 'cancelled', message: 'Operation cancelled' };

// Every file and folder under `root` with its size, time and (small files) content.
function snapshot(root) {
  const out = {};
  const walk = (dir, prefix) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      const info = statSync(path);
      const key = prefix + name;
      if (info.isDirectory()) {
        out[key + '/'] = info.mtimeMs;
        walk(path, key + '/');
      } else {
        out[key] = [info.size, info.mtimeMs, info.size < 65536 ? readFileSync(path, 'latin1') : null];
      }
    }
  };
  walk(root, '');
  return out;
}

function pick(error) {
  return error && typeof error === 'object' ? { code: error.code, message: error.message } : error;
}

describe('the main road through pellix-testhost', () => {
  let mirror;
  let host;
  let stream;
  const state = {};

  const catalogue = () => JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8')).instance_catalog;
  const record = (id) => JSON.parse(readFileSync(join(host.data, 'instances', id, 'instance.json'), 'utf8'));

  // Runs a tracked command with a fresh task id and waits for the events that end it: the final
  // "activity-task" and the "instances-changed" after it. Checks their order and answers the reply,
  // the task's final record and the progress stages in the order they were first reported.
  async function tracked(command, args, operationId, { taskId = randomUUID(), started } = {}) {
    const from = stream.events.length;
    const pending = invoke(host, command, { ...args, taskId });
    if (started) await started(taskId);
    const reply = await pending;
    const opId = operationId ?? reply.ok?.id;
    let events;
    await waitFor(() => {
      events = stream.events.slice(from);
      const last = events.findLastIndex((e) => e.name === 'activity-task' && e.payload.id === taskId);
      return last >= 0 && ['completed', 'failed', 'cancelled'].includes(events[last].payload.status) &&
        events.slice(last + 1).some((e) => e.name === 'instances-changed');
    }, `the end of ${command}`);
    const tasks = events.map((e, i) => [e, i]).filter(([e]) => e.name === 'activity-task' && e.payload.id === taskId);
    const [first] = tasks[0];
    const [final, finalAt] = tasks.at(-1);
    assert.equal(first.payload.status, 'running');
    assert.equal(first.payload.operationId, opId);
    const revisions = tasks.map(([e]) => e.payload.revision);
    assert.ok(revisions.every((r, i) => i === 0 || r > revisions[i - 1]), `revisions in order: ${revisions}`);
    const progress = events.map((e, i) => [e, i]).filter(([e]) => e.name === 'backend-progress' && e.payload.id === opId);
    for (const [e, i] of progress) {
      assert.ok(i > tasks[0][1] && i < finalAt, `progress ${JSON.stringify(e.payload)} within the task's run`);
    }
    const stages = [...new Set(progress.map(([e]) => e.payload.stage))];
    return { reply, task: final.payload, stages, taskId };
  }

  async function outputOf(id, line) {
    await waitFor(
      () => stream.events.some((e) => e.name === 'process-output-batch' && e.payload.id === id && e.payload.lines.includes(line)),
      `"${line}" from the game of ${id}`,
    );
    return stream.events
      .filter((e) => e.name === 'process-output-batch' && e.payload.id === id)
      .flatMap((e) => e.payload.lines);
  }

  async function exitOf(id) {
    let exited;
    await waitFor(() => (exited = stream.events.find((e) => e.name === 'process-exited' && e.payload.id === id)), `the exit of ${id}`);
    stream.events.splice(stream.events.indexOf(exited), 1);
    return exited.payload;
  }

  before(async () => {
    mirror = await startMirror();
    host = await startTestHost({ args: mirror.hostArgs });
    stream = await openEventStream(host);
  });
  after(async () => {
    stream?.close();
    await host?.stop();
    await mirror?.stop();
  });

  test('the pickers offer releases, loader versions and the Java runtimes of this machine', async () => {
    const versions = await invoke(host, 'minecraft_versions');
    assert.deepEqual(versions.ok.map((v) => [v.id, v.type]), [['1.21.1', 'release'], ['1.20.1', 'release']]);
    state.versions = versions.ok;
    assert.deepEqual(await invoke(host, 'loader_versions', { minecraft: '1.21.1', loader: 'fabric' }), {
      ok: [{ loader: { version: '0.16.5' } }, { loader: { version: '0.15.11' } }],
    });
    assert.deepEqual(await invoke(host, 'loader_versions', { minecraft: '1.21.1', loader: 'quilt' }), {
      ok: [{ loader: { version: '0.26.4' } }],
    });
    assert.deepEqual(await invoke(host, 'loader_versions', { minecraft: '1.20.1', loader: 'fabric' }), { ok: [] });
    const java = await invoke(host, 'detect_java');
    assert.ok(java.ok.some((j) => j.major >= 17 && j.path.startsWith('/') && j.managed === false), JSON.stringify(java));
    // A chosen Java runs only once the user approves it; the approval is kept for that file.
    const path = java.ok[0].path;
    assert.deepEqual(pick((await invoke(host, 'test_java', { path })).error), {
      code: 'java_consent',
      message: 'Custom Java execution was not approved',
    });
    assert.equal((await request(host, 'POST', '/dialog', { body: JSON.stringify(path) })).status, 200);
    assert.deepEqual(await invoke(host, 'test_java', { path }), { ok: java.ok[0] });
    assert.deepEqual(await invoke(host, 'test_java', { path }), { ok: java.ok[0] });
    assert.ok(path in JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8')).trusted_java);
  });

  test('a new user creates a vanilla and a Fabric instance, each ready with its folders', async () => {
    assert.equal((await invoke(host, 'create_local_account', { username: 'Steve' })).ok.username, 'Steve');
    const requestId = randomUUID();
    const vanilla = await tracked('create_instance', { name: '  Survival  ', minecraft: '1.21.1', loader: 'vanilla', loaderVersion: null, requestId }, requestId);
    assert.equal(vanilla.reply.ok.id, requestId);
    assert.equal(vanilla.reply.ok.name, 'Survival');
    assert.equal(vanilla.reply.ok.status, 'ready');
    assert.equal(vanilla.task.kind, 'install');
    assert.equal(vanilla.task.status, 'completed');
    assert.equal(vanilla.task.percent, 100);
    assert.deepEqual(vanilla.stages, ['minecraft', 'libraries', 'assets', 'java']);
    const folder = join(host.data, 'instances', requestId);
    assert.equal(vanilla.reply.ok.directory, folder);
    for (const sub of ['mods', 'config', 'resourcepacks', 'shaderpacks', 'saves', 'screenshots', 'logs'])
      assert.ok(statSync(join(folder, sub)).isDirectory(), sub);
    assert.equal(record(requestId).status, 'ready');
    assert.equal(catalogue().find((r) => r.id === requestId).directory, folder);

    const fabric = await tracked('create_instance', { name: 'Fabric', minecraft: '1.21.1', loader: 'fabric', loaderVersion: '0.16.5' });
    assert.equal(fabric.reply.ok.status, 'ready');
    assert.equal(fabric.reply.ok.loader_version, '0.16.5');
    assert.match(fabric.reply.ok.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(fabric.stages, ['minecraft', 'libraries', 'assets', 'java']);
    // The loader's own libraries came from its Maven host.
    assert.ok(existsSync(join(host.data, 'cache/libraries/net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar')));

    // The same creation request again is refused through its task; nothing changes.
    const before = snapshot(folder);
    const again = await tracked('create_instance', { name: 'Again', minecraft: '1.21.1', loader: 'vanilla', loaderVersion: null, requestId }, requestId);
    assert.deepEqual(pick(again.reply.error), { code: 'content_duplicate', message: 'This creation request already has an instance' });
    assert.equal(again.task.status, 'failed');
    assert.deepEqual(snapshot(folder), before);
    state.vanilla = requestId;
    state.fabric = fabric.reply.ok.id;
  });

  test('prepare checks an instance and repair rebuilds it', async () => {
    const install = await tracked('prepare_instance', { id: state.vanilla, repair: false }, state.vanilla);
    assert.equal(install.reply.ok.status, 'ready');
    assert.equal(install.task.kind, 'install');
    assert.equal(install.task.status, 'completed');
    assert.equal(install.stages[0], 'staging');
    assert.ok(install.stages.includes('java'), install.stages.join());
    const repair = await tracked('prepare_instance', { id: state.fabric, repair: true }, state.fabric);
    assert.equal(repair.reply.ok.status, 'ready');
    assert.equal(repair.task.kind, 'repair');
    assert.equal(repair.task.status, 'completed');
    assert.deepEqual(repair.stages, ['staging', 'minecraft', 'libraries', 'assets', 'java']);
    const activity = JSON.parse(readFileSync(join(host.data, 'settings.json'), 'utf8')).activity;
    assert.deepEqual(activity.filter((a) => a.instance === state.fabric).map((a) => a.kind), ['instance_installed', 'repair_completed']);
  });

  test('launch plays the game with the active local account, and stop ends it', async () => {
    const launch = await tracked('launch_instance', { id: state.vanilla }, state.vanilla);
    assert.ok(Number.isInteger(launch.reply.ok) && launch.reply.ok > 0, JSON.stringify(launch.reply));
    assert.equal(launch.task.kind, 'launch');
    assert.equal(launch.task.status, 'completed');
    assert.equal(launch.task.percent, 100);
    const lines = await outputOf(state.vanilla, 'READY');
    assert.ok(lines.includes('ARG Steve') && lines.includes(`CWD ${join(host.data, 'instances', state.vanilla)}`), lines.join('\n'));
    assert.equal(record(state.vanilla).status, 'running');
    assert.deepEqual(await invoke(host, 'stop_instance', { id: state.vanilla, force: false }), { ok: null });
    const exited = await exitOf(state.vanilla);
    assert.deepEqual({ ...exited, playtime: undefined }, { id: state.vanilla, status: 'ready', exit_code: 143, playtime: undefined });
    assert.ok(Number.isInteger(exited.playtime) && exited.playtime >= 0);
    assert.equal(record(state.vanilla).status, 'ready');
  });

  test('two launches of one instance at once: one plays, the busy mark refuses the other', async () => {
    // The next launches name another local profile: the one switched to.
    const alex = (await invoke(host, 'create_local_account', { username: 'Alex_1' })).ok;
    assert.deepEqual(await invoke(host, 'rename_local_account', { id: alex.id, username: 'Alex' }), { ok: null });
    assert.deepEqual(await invoke(host, 'switch_account', { id: alex.id }), { ok: null });

    const both = await Promise.all([1, 2].map(() => invoke(host, 'launch_instance', { id: state.fabric })));
    const started = both.filter((r) => r.ok !== undefined);
    const refused = both.filter((r) => r.error !== undefined);
    assert.equal(started.length, 1, JSON.stringify(both));
    assert.deepEqual(refused.map((r) => pick(r.error)), [BUSY]);
    const lines = await outputOf(state.fabric, 'READY');
    assert.ok(lines.includes('ARG Alex'), lines.join('\n'));
    assert.ok(lines.includes('JVM -DFabricMcEmu= net.minecraft.client.main.Main '), lines.join('\n'));
    // While the game runs the instance stays taken.
    for (const [command, args] of [['launch_instance', {}], ['prepare_instance', { repair: false }]])
      assert.deepEqual(pick((await invoke(host, command, { id: state.fabric, ...args })).error), BUSY, command);
    assert.deepEqual(await invoke(host, 'stop_instance', { id: state.fabric, force: true }), { ok: null });
    assert.equal((await exitOf(state.fabric)).exit_code, 137);
  });

  test('a preparation cancelled midway leaves the instance as it was', async () => {
    const folder = join(host.data, 'instances', state.vanilla);
    const rootBefore = readdirSync(join(host.data, 'instances')).sort();
    const before = snapshot(folder);
    const catalogueBefore = catalogue();
    // One asset is gone from the cache, so the preparation must fetch it, and the mirror holds it.
    const objects = join(host.data, 'cache/assets/objects');
    const bucket = readdirSync(objects).sort()[0];
    const [object] = readdirSync(join(objects, bucket));
    rmSync(join(objects, bucket, object));
    const path = `/${bucket}/${object}`;
    mirror.hold(path);
    try {
      const run = await tracked('prepare_instance', { id: state.vanilla, repair: false }, state.vanilla, {
        started: async () => {
          await mirror.arrived(path);
          // The instance id finds the preparation's task.
          assert.deepEqual(await invoke(host, 'cancel_operation', { id: state.vanilla }), { ok: null });
        },
      });
      assert.deepEqual(pick(run.reply.error), CANCELLED);
      assert.equal(run.task.status, 'cancelled');
      assert.deepEqual(run.stages.slice(0, 2), ['staging', 'minecraft']);
      assert.ok(run.stages.includes('assets'), run.stages.join());
    } finally {
      mirror.release(path);
    }
    assert.deepEqual(snapshot(folder), before);
    assert.deepEqual(readdirSync(join(host.data, 'instances')).sort(), rootBefore);
    assert.deepEqual(catalogue(), catalogueBefore);
    // Once the mirror answers again the same preparation completes and restores the asset.
    const run = await tracked('prepare_instance', { id: state.vanilla, repair: false }, state.vanilla);
    assert.equal(run.task.status, 'completed');
    assert.ok(existsSync(join(objects, bucket, object)));
  });

  test('a cancelled or failed creation leaves no folder and no catalogue record', async () => {
    const root = join(host.data, 'instances');
    const rootBefore = readdirSync(root).sort();
    const catalogueBefore = catalogue();
    // 1.20.1 shares its files with 1.21.1; only its version document is new, and the mirror holds it.
    const path = new URL(state.versions.find((v) => v.id === '1.20.1').url).pathname;
    mirror.hold(path);
    const requestId = randomUUID();
    try {
      const run = await tracked('create_instance', { name: 'Held', minecraft: '1.20.1', loader: 'vanilla', loaderVersion: null, requestId }, requestId, {
        started: async (taskId) => {
          await mirror.arrived(path);
          // The same request again is refused while the first runs; the task id cancels it.
          const second = await invoke(host, 'create_instance', { name: 'Held', minecraft: '1.20.1', loader: 'vanilla', loaderVersion: null, requestId });
          assert.deepEqual(pick(second.error), BUSY);
          // Until commit the new instance lives only in its staging folder, never in the catalogue.
          assert.ok(!catalogue().some((r) => r.id === requestId));
          assert.deepEqual(await invoke(host, 'cancel_operation', { id: taskId }), { ok: null });
        },
      });
      assert.deepEqual(pick(run.reply.error), CANCELLED);
      assert.equal(run.task.status, 'cancelled');
    } finally {
      mirror.release(path);
    }
    const failedId = randomUUID();
    const failed = await tracked('create_instance', { name: 'Old', minecraft: '1.21.1', loader: 'fabric', loaderVersion: '0.1.0', requestId: failedId }, failedId);
    assert.deepEqual(pick(failed.reply.error), {
      code: 'loader_incompatible',
      message: 'fabric 0.1.0 is not available for Minecraft 1.21.1',
    });
    assert.equal(failed.task.status, 'failed');
    assert.deepEqual(readdirSync(root).sort(), rootBefore);
    assert.deepEqual(catalogue(), catalogueBefore);
  });

  test('each argument refusal of these commands', async () => {
    const arg = (command, key, why) => `invalid args \`${key}\` for command \`${command}\`: ${why}`;
    const missing = (command, key) => arg(command, key, `command ${command} missing required key ${key}`);
    const create = { name: 'New', minecraft: '1.21.1', loader: 'vanilla', loaderVersion: null };
    const NAME = { code: 'instance', message: 'Instance name required (up to 256 characters)' };
    const CHOOSE = { code: 'loader_incompatible', message: 'Choose a supported Minecraft and loader version' };
    const cases = [
      ['create_instance', {}, missing('create_instance', 'name')],
      ['create_instance', { ...create, name: 5 }, arg('create_instance', 'name', 'invalid type: integer `5`, expected a string')],
      ['create_instance', { name: 'New' }, missing('create_instance', 'minecraft')],
      ['create_instance', { ...create, loader: undefined }, missing('create_instance', 'loader')],
      ['create_instance', { ...create, requestId: 7 }, arg('create_instance', 'requestId', 'invalid type: integer `7`, expected a string')],
      ['create_instance', { ...create, name: ' \u3000\t ' }, NAME],
      ['create_instance', { ...create, name: 'x'.repeat(257) }, NAME],
      ['create_instance', { ...create, minecraft: '1.21.1/../x' }, CHOOSE],
      ['create_instance', { ...create, minecraft: '' }, CHOOSE],
      ['create_instance', { ...create, loader: 'Fabric', loaderVersion: '0.16.5' }, CHOOSE],
      ['create_instance', { ...create, loader: 'forge' }, CHOOSE],
      ['create_instance', { ...create, loader: 'fabric', loaderVersion: '0.16 5' }, CHOOSE],
      ['create_instance', { ...create, requestId: 'not-a-uuid' }, { code: 'instance', message: 'Invalid creation request ID' }],
      ['create_instance', { ...create, requestId: `{${randomUUID()}}` }, { code: 'unsafe_path', message: 'Invalid instance ID' }],
      ['create_instance', { ...create, taskId: 'task-1' }, { code: 'task', message: 'Invalid task ID' }],
      ['prepare_instance', { id: state.vanilla }, missing('prepare_instance', 'repair')],
      ['prepare_instance', { id: state.vanilla, repair: 'yes' }, arg('prepare_instance', 'repair', 'invalid type: string "yes", expected a boolean')],
      ['prepare_instance', { id: state.vanilla, repair: false, taskId: 'task-1' }, { code: 'task', message: 'Invalid task ID' }],
      ['prepare_instance', { id: '../settings', repair: false }, { code: 'unsafe_path', message: 'Invalid instance ID' }],
      ['launch_instance', {}, missing('launch_instance', 'id')],
      ['launch_instance', { id: state.vanilla, taskId: 'task-1' }, { code: 'task', message: 'Invalid task ID' }],
      ['stop_instance', { id: state.vanilla }, missing('stop_instance', 'force')],
      ['cancel_operation', {}, missing('cancel_operation', 'id')],
      ['cancel_operation', { id: randomUUID() }, { code: 'operation', message: 'Operation not found' }],
      ['loader_versions', { minecraft: '1.21.1' }, missing('loader_versions', 'loader')],
      ['loader_versions', { minecraft: '1.21.1', loader: 'vanilla' }, { code: 'loader_unsupported', message: 'Unknown mod loader' }],
      ['loader_versions', { minecraft: '1.21/1', loader: 'fabric' }, { code: 'loader_incompatible', message: 'Invalid Minecraft version' }],
      ['test_java', {}, missing('test_java', 'path')],
      ['test_java', { path: 'bin/java' }, { code: 'java_path', message: 'Choose an absolute path to a Java executable' }],
      ['switch_account', {}, missing('switch_account', 'id')],
      ['switch_account', { id: randomUUID() }, { code: 'account', message: 'Account not found' }],
      ['rename_local_account', { id: randomUUID() }, missing('rename_local_account', 'username')],
      ['rename_local_account', { id: randomUUID(), username: 'ab' }, { code: 'account_name', message: 'Use 3–16 letters, numbers or underscores' }],
      ['rename_local_account', { id: randomUUID(), username: 'Stéve' }, { code: 'account_name', message: 'Use 3–16 letters, numbers or underscores' }],
      ['rename_local_account', { id: randomUUID(), username: 'Notch' }, { code: 'account', message: 'Local account not found' }],
    ];
    const rootBefore = readdirSync(join(host.data, 'instances')).sort();
    const from = stream.events.length;
    for (const [command, args, expected] of cases) {
      const answer = await invoke(host, command, args);
      assert.deepEqual(pick(answer.error), expected, `${command} ${JSON.stringify(args)}`);
    }
    // None of them started a task or left a busy mark: the instances still prepare.
    assert.deepEqual(stream.events.slice(from).filter((e) => e.name === 'activity-task'), []);
    assert.deepEqual(readdirSync(join(host.data, 'instances')).sort(), rootBefore);
    const run = await tracked('prepare_instance', { id: state.vanilla, repair: false }, state.vanilla);
    assert.equal(run.task.status, 'completed');
  });
});
