import { describe, expect, it } from 'vitest';

import { PresenceSender, projectPresence, viewKindFor, withProject, type PresenceContext, type PresenceView } from '../src/presence/sendQueue';

const view = (kind: PresenceView['kind']): PresenceView => ({ kind, locale: 'en', projectName: '', provider: 'modrinth', category: 'modpack' });
const context = (kind: PresenceView['kind'], enabled = true): PresenceContext => ({
  view: view(kind),
  preferences: { enabled, instanceNames: true, projectNames: true, downloads: true, currentPage: true },
});

// A send that waits until the test answers it.
function scriptedSend() {
  const calls: { context: PresenceContext; answer: (value: unknown) => void; fail: () => void }[] = [];
  const send = (c: PresenceContext) =>
    new Promise<unknown>((resolve, reject) => calls.push({ context: c, answer: resolve, fail: () => reject(new Error('x')) }));
  return { calls, send };
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('presence send queue', () => {
  it('keeps one call in flight and only the newest waiting context', async () => {
    const { calls, send } = scriptedSend();
    const sender = new PresenceSender(send, true);
    expect(sender.status).toBe('unavailable');
    sender.offer(context('home'));
    sender.offer(context('discover'));
    sender.offer(context('library'));
    sender.offer(context('library'));
    expect(calls.map((c) => c.context.view.kind)).toEqual(['home']);
    calls[0].answer('connected');
    await settle();
    expect(sender.status).toBe('connected');
    expect(calls.map((c) => c.context.view.kind)).toEqual(['home', 'library']);
    calls[1].answer('unavailable');
    await settle();
    expect([calls.length, sender.status]).toEqual([2, 'unavailable']);
  });

  it('lets a status event beat the answer of the call in flight, and ignores unknown answers', async () => {
    const { calls, send } = scriptedSend();
    const sender = new PresenceSender(send, true);
    sender.offer(context('home'));
    sender.event('connected');
    calls[0].answer('disabled');
    await settle();
    expect(sender.status).toBe('connected');
    sender.offer(context('library'));
    calls[1].answer('maybe');
    await settle();
    expect(sender.status).toBe('connected');
    sender.offer(context('discover'));
    calls[2].fail();
    await settle();
    expect(sender.status).toBe('unavailable');
  });

  it('applies nothing once stopped and starts as a preview outside the shell', async () => {
    const { calls, send } = scriptedSend();
    const sender = new PresenceSender(send, true);
    sender.offer(context('home'));
    sender.offer(context('library'));
    sender.stop();
    calls[0].answer('connected');
    await settle();
    expect([calls.length, sender.status]).toEqual([1, 'unavailable']);
    expect(new PresenceSender(send, false).status).toBe('preview');
  });

  it.each([
    ['home', false, false, 'home'],
    ['discover', false, false, 'discover'],
    ['library', false, false, 'library'],
    ['downloads', false, false, 'idle'],
    ['screenshots', false, false, 'idle'],
    ['activity', false, true, 'project'],
    ['home', true, true, 'settings'],
  ])('page %s, settings %s, project %s → %s', (page, settings, project, kind) => {
    expect(viewKindFor(page, settings, project)).toBe(kind);
  });

  it('puts a registered project over every view but the Settings window, owned by its registration', () => {
    const project = { name: 'Sodium', provider: 'modrinth', category: 'mod' };
    const [first, second] = [Symbol('first'), Symbol('second')];
    projectPresence.set(first, project);
    expect(withProject(view('library'), projectPresence.current())).toMatchObject({ kind: 'project', projectName: 'Sodium', category: 'mod' });
    expect(withProject(view('settings'), projectPresence.current()).kind).toBe('settings');
    projectPresence.set(second, { ...project, name: 'Lithium' });
    projectPresence.clear(first);
    expect(projectPresence.current()?.name).toBe('Lithium');
    projectPresence.clear(second);
    expect(withProject(view('library'), projectPresence.current()).kind).toBe('library');
  });
});
