import { render } from 'preact';
import './styles.css';

import { BackendProvider } from './bridge/BackendProvider';
import { AppearanceSlot } from './frame/AppearanceSlot';
import { AppFrame } from './frame/AppFrame';
import { startDiagnostics } from './frame/diagnostics';
import { StartupGate } from './frame/StartupGate';
import './appearance';

startDiagnostics();

render(
  <BackendProvider>
    <AppearanceSlot>
      <StartupGate>
        <AppFrame />
      </StartupGate>
    </AppearanceSlot>
  </BackendProvider>,
  document.getElementById('root')!,
);
