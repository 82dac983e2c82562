// The log viewer's search field and level filter.
import type { LogTexts } from '../texts/logs';
import { GlassSelect } from '../ui/GlassSelect';
import { ViewIcon } from '../ui/icons';
import type { LevelFilter } from './virtualRows';
import { SearchField } from '../ui/SearchField';

const kLevels: readonly LevelFilter[] = ['all', 'ERROR', 'WARN', 'INFO', 'DEBUG', 'TRACE'];

export function LogFilterBar(props: {
  texts: LogTexts;
  search: string;
  level: LevelFilter;
  onSearch: (search: string) => void;
  onLevel: (level: LevelFilter) => void;
}) {
  const { texts } = props;
  return (
    <div class="log-toolbar">
      <label class="log-search">
        <ViewIcon name="search" size={16} />
        <SearchField label={texts.search} value={props.search} onSearch={props.onSearch} />
      </label>
      <GlassSelect
        className="log-level"
        ariaLabel={texts.level}
        value={props.level}
        onChange={(e) => props.onLevel((e.currentTarget as HTMLSelectElement).value as LevelFilter)}
      >
        {kLevels.map((name) => (
          <option key={name} value={name}>
            {texts[name]}
          </option>
        ))}
      </GlassSelect>
    </div>
  );
}
