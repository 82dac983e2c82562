import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import {
  chooseBackgroundSource,
  materialOptions,
  materialStatusLine,
  WindowMaterialController,
  type MaterialInputs,
} from '../src/appearance/window_material';

const base: MaterialInputs = { backgroundSource: 'desktop', material: 'mica', tint: 'theme', windowTransparency: 55, mode: 'dark', fullscreen: false };

// A backend that answers capabilities at once and each material request when told to.
function backend(supported: string[]) {
  const requests: Record<string, unknown>[] = [];
  const answers: ((value: unknown) => void)[] = [];
  const invoke = vi.fn((command: string, args?: Record<string, unknown>) => {
    if (command === 'window_material_capabilities') return Promise.resolve({ platform: 'windows', build: 19045, supported });
    requests.push(args!);
    return new Promise((resolve) => answers.push(resolve));
  });
  return { invoke, requests, answers };
}

describe('window material requests', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('in browser mode nothing is sent and the status names Solid with both notes', () => {
    const controller = new WindowMaterialController(null, () => {});
    controller.update(base);
    expect(controller.state.applied).toEqual({ requested: 'mica', actual: 'solid', fallback: true, reason: 'unsupported-platform-version' });
    expect(materialStatusLine(controller.state, 'en')).toBe(
      'Active material: Solid — a supported fallback is active. Native desktop vibrancy requires Windows.',
    );
    expect(materialStatusLine(controller.state, 'ru')).toBe(
      'Активный материал: Solid — используется поддерживаемый запасной режим. Нативный desktop vibrancy доступен в Windows.',
    );
  });

  test('on Linux the status says what is active and that vibrancy needs Windows', () => {
    const state = { capabilities: { platform: 'linux', build: 0, supported: ['solid', 'transparent'] }, applied: { requested: 'solid', actual: 'solid', fallback: false } };
    expect(materialStatusLine(state, 'en')).toBe('Active material: Solid Native desktop vibrancy requires Windows.');
    expect(materialOptions(state.capabilities, 'ru').map((o) => o.label)).toEqual([
      'Solid', 'Transparent', 'Acrylic · недоступно', 'Mica · недоступно', 'Mica Alt · недоступно',
    ]);
  });

  test('a slider drag sends one request with the released value after the pause', async () => {
    const b = backend(['solid', 'transparent', 'acrylic']);
    const controller = new WindowMaterialController(b.invoke, () => {});
    await vi.advanceTimersByTimeAsync(0);
    for (let t = 20; t <= 80; t += 5) {
      controller.update({ ...base, material: 'acrylic', windowTransparency: t });
      await vi.advanceTimersByTimeAsync(50);
    }
    expect(b.requests).toEqual([]);
    await vi.advanceTimersByTimeAsync(160);
    expect(b.requests).toEqual([{ requested: 'acrylic', theme: 'dark', tint: 'theme', transparency: 80 }]);
    b.answers[0]({ requested: 'acrylic', actual: 'acrylic', fallback: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.ready).toBe(true);
  });

  test('with solid only the mode matters; full screen resends for mica', async () => {
    const b = backend(['solid', 'transparent', 'acrylic', 'mica']);
    const controller = new WindowMaterialController(b.invoke, () => {});
    const solid = { ...base, backgroundSource: 'solid' as const };
    controller.update(solid);
    await vi.advanceTimersByTimeAsync(200);
    b.answers[0]({ requested: 'solid', actual: 'solid', fallback: false });
    await vi.advanceTimersByTimeAsync(0);
    controller.update({ ...solid, windowTransparency: 10, tint: 'strong', fullscreen: true });
    await vi.advanceTimersByTimeAsync(200);
    expect(b.requests).toHaveLength(1);
    controller.update({ ...solid, mode: 'light' });
    await vi.advanceTimersByTimeAsync(200);
    expect(b.requests[1]).toMatchObject({ requested: 'solid', theme: 'light' });
    b.answers[1]({ requested: 'solid', actual: 'solid', fallback: false });
    await vi.advanceTimersByTimeAsync(0);

    controller.update(base);
    await vi.advanceTimersByTimeAsync(200);
    b.answers[2]({ requested: 'mica', actual: 'mica', fallback: false });
    await vi.advanceTimersByTimeAsync(0);
    controller.update({ ...base, fullscreen: true });
    await vi.advanceTimersByTimeAsync(200);
    expect(b.requests).toHaveLength(4);
    b.answers[3]({ requested: 'mica', actual: 'acrylic', fallback: true, reason: 'fullscreen-fallback' });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.applied.reason).toBe('fullscreen-fallback');
  });

  test('a late answer to an overtaken request is ignored; the newer one waits its turn', async () => {
    const b = backend(['solid', 'transparent', 'acrylic']);
    const controller = new WindowMaterialController(b.invoke, () => {});
    controller.update({ ...base, material: 'acrylic' });
    await vi.advanceTimersByTimeAsync(200);
    controller.update({ ...base, material: 'transparent' });
    await vi.advanceTimersByTimeAsync(200);
    expect(b.requests).toHaveLength(1);
    b.answers[0]({ requested: 'acrylic', actual: 'acrylic', fallback: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.applied.actual).toBe('solid');
    expect(b.requests[1]).toMatchObject({ requested: 'transparent' });
    b.answers[1]({ requested: 'transparent', actual: 'transparent', fallback: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.applied.actual).toBe('transparent');
  });

  test('going back to the applied choice while another waits sends the applied choice again', async () => {
    const b = backend(['solid', 'transparent', 'acrylic']);
    const controller = new WindowMaterialController(b.invoke, () => {});
    controller.update({ ...base, material: 'acrylic' });
    await vi.advanceTimersByTimeAsync(200);
    b.answers[0]({ requested: 'acrylic', actual: 'acrylic', fallback: false });
    await vi.advanceTimersByTimeAsync(0);
    controller.update({ ...base, material: 'transparent' });
    await vi.advanceTimersByTimeAsync(50);
    controller.update({ ...base, material: 'acrylic' });
    await vi.advanceTimersByTimeAsync(200);
    expect(b.requests.map((r) => r.requested)).toEqual(['acrylic', 'acrylic']);
  });

  test('a failed request shows solid with the fallback and still settles the ready flag', async () => {
    const invoke = vi.fn((command: string) =>
      command === 'window_material_capabilities' ? Promise.resolve({ platform: 'linux', build: 0, supported: ['solid', 'transparent'] }) : Promise.reject(new Error('no')),
    );
    const controller = new WindowMaterialController(invoke, () => {});
    controller.update({ ...base, material: 'transparent' });
    await vi.advanceTimersByTimeAsync(200);
    expect(controller.state.applied).toEqual({ requested: 'transparent', actual: 'solid', fallback: true, reason: 'native-effect-failed' });
    expect(controller.state.ready).toBe(true);
  });
});

test.each([
  [['solid', 'transparent'], 'transparent'],
  [['solid', 'transparent', 'acrylic'], 'acrylic'],
  [['solid'], 'solid'],
])('choosing the desktop with %j gives %s', (supported, material) => {
  const patch = chooseBackgroundSource({ material: 'solid' }, 'desktop', { platform: 'windows', build: 1, supported });
  expect(patch.material ?? 'solid').toBe(material);
});
