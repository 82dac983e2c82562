// The window's own title bar: a drag region, the product mark and the three window buttons.
import { useEffect, useRef, useState } from 'preact/hooks';

import { isDesktop, windowApi, type WindowApi } from '../bridge/shell';
import { onWindowResize } from '../bridge/events';
import type { VisualSettings } from '../appearance/visual_settings';
import { titlebarTexts } from '../texts/titlebar';
import { useTexts } from '../texts/language';
import { birdLogo } from './branding';
import { Icon } from '../ui/icons';
import { WindowState } from './windowState';
import { IconButton } from '../ui/IconButton';

export interface TitleBarProps {
  light: boolean;
  controls?: VisualSettings['windowControls'];
  controlsPosition?: VisualSettings['controlsPosition'];
  branding?: VisualSettings['titlebarBranding'];
}

export function TitleBar({ light, controls = 'windows', controlsPosition = 'right', branding = 'icon-text' }: TitleBarProps) {
  const texts = useTexts(titlebarTexts);
  const api = windowApi();
  const [failed, setFailed] = useState(false);
  const [maximized, setMaximized] = useState(false);
  const state = useRef<WindowState | null>(null);

  useEffect(() => {
    const root = document.documentElement;
    const windowState = new WindowState({ api, root, doc: document, onFailure: () => setFailed(true) });
    state.current = windowState;
    const readMaximized = () =>
      api?.isMaximized().then(
        (value) => {
          setMaximized(value === true);
          root.setAttribute('data-window-maximized', String(value === true));
        },
        () => {},
      );
    windowState.sync().catch(() => {});
    readMaximized();
    const onKey = (event: KeyboardEvent) => windowState.onKey(event);
    document.addEventListener('keydown', onKey);
    const stopResize = onWindowResize(() => {
      windowState.onResize();
      readMaximized();
    });
    return () => {
      document.removeEventListener('keydown', onKey);
      stopResize();
      windowState.dispose();
    };
  }, []);

  const act = (action: (api: WindowApi) => Promise<unknown>) => {
    if (!isDesktop || !api || state.current?.switching) return;
    action(api).catch(() => setFailed(true));
  };
  const logo = birdLogo(light);

  return (
    <header class="window-titlebar" data-controls={controls} data-controls-position={controlsPosition}>
      <div
        class="window-drag"
        aria-hidden="true"
        onMouseDown={(event) => {
          if (event.button === 0 && event.detail === 1) act((w) => w.startDragging());
        }}
        onDblClick={() => act((w) => w.toggleMaximize())}
      />
      {branding !== 'hidden' && (
        <div class="window-brand" aria-hidden="true">
          {branding !== 'text' && <img class="brand-logo" src={logo} alt="" draggable={false} />}
          {branding !== 'icon' && <span>Pellix</span>}
        </div>
      )}
      {failed && (
        <span class="window-status" role="status">
          {texts.error}
        </span>
      )}
      <div class="window-controls">
        <IconButton class="window-button window-minimize" label={texts.minimize} onClick={() => act((w) => w.minimize())}>
          <Icon name="minimize" size={14} />
        </IconButton>
        <IconButton class="window-button window-maximize" label={maximized ? texts.restore : texts.maximize} onClick={() => act((w) => w.toggleMaximize())}>
          <Icon name={maximized ? 'restore' : 'maximize'} size={14} />
        </IconButton>
        <IconButton class="window-button window-close" label={texts.close} onClick={() => act((w) => w.close())}>
          <Icon name="close" size={14} />
        </IconButton>
      </div>
    </header>
  );
}
