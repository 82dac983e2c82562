// The page's start-up report on the console, one "pellix-page: …" line per fact: the window shown
// (or the refusal), the first resize and every error the backend sends; the appearance store adds
// the platform's window materials when their one question is answered. Test builds of the hosts
// print the console, so their tests read these lines.
import { isDesktop } from './shell';
import { onBackendError, onWindowResize } from './events';
import { showMainWindow as requestShowMainWindow } from './commands/window';

const text = (value: unknown) => JSON.stringify(value);

export function note(line: string): void {
  console.log('pellix-page: ' + line);
}

export function startDiagnostics(): () => void {
  if (!isDesktop) return () => {};
  const stops = [onBackendError((event) => note('event backend-error ' + text(event.payload)))];
  let resized = false;
  stops.push(
    onWindowResize((event) => {
      if (resized) return;
      resized = true;
      note('event pellix://resize ' + text(event.payload));
    }),
  );
  return () => stops.forEach((stop) => stop());
}

export function showMainWindow(): void {
  requestShowMainWindow().then(
    () => note('shown'),
    (error) => note('show failed ' + text(error)),
  );
}
