import { render } from 'preact';
import './styles.css';

import { BackendProvider } from './bridge/BackendProvider';
import { AppearanceSlot } from './frame/AppearanceSlot';
import { AppFrame } from './frame/AppFrame';
import { startDiagnostics } from './bridge/diagnostics';
import { StartupGate } from './frame/StartupGate';
import { LanguageProvider } from './texts/language';
import './appearance';

startDiagnostics();

render(
  <LanguageProvider>
    <BackendProvider>
      <AppearanceSlot>
        <StartupGate>
          <AppFrame />
        </StartupGate>
      </AppearanceSlot>
    </BackendProvider>
  </LanguageProvider>,
  document.getElementById('root')!,
);
