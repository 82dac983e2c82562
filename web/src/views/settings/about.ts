// The About text of the Settings window, as Markdown.
import type { Lookup } from '../../texts/texts';
import { version } from '../../version';

export function aboutMarkdown(t: Lookup): string {
  return `**Pellix** ${version} — ${t('aboutSub')}`;
}
