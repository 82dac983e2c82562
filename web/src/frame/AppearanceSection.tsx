// The Settings window's appearance section as far as the frame goes: colour mode, accent, the
// compact sidebar and reduced motion, the launcher wallpaper with its visibility, and the Home
// banner. The full appearance panels replace it when they arrive.
import { useAppearance } from '../appearance';
import { accentNames, type ModeChoice } from '../appearance/prefs';
import { GlassSelect } from '../controls/GlassSelect';
import { ToggleSetting } from '../controls/small';
import { VisualRange } from '../controls/VisualRange';
import type { Language, Lookup, TextKey } from '../texts/texts';
import { wallpapersTexts } from '../texts/wallpapers';
import { WallpaperGallery } from '../wallpapers/Gallery';

const kModes: readonly ModeChoice[] = ['dark', 'light', 'amoled', 'system'];
const accentKey = (name: string): TextKey => (name === 'white' ? 'accentWhite' : (name as TextKey));

export function AppearanceSection({ t, language }: { t: Lookup; language: Language }) {
  const look = useAppearance();
  const s = look.value;
  const texts = wallpapersTexts[language];
  const wallpapers = look.registry.filter((entry) => entry.app !== undefined);
  return (
    <>
      <div class="settings-row">
        <label class="settings-field">
          <span>{t('mode')}</span>
          <GlassSelect ariaLabel={t('mode')} value={look.prefs.mode} onChange={(event) => look.setPrefs({ mode: (event.target as HTMLSelectElement).value as ModeChoice })}>
            {kModes.map((mode) => (
              <option key={mode} value={mode}>
                {t(mode)}
              </option>
            ))}
          </GlassSelect>
        </label>
        <label class="settings-field">
          <span>{t('accent')}</span>
          <GlassSelect ariaLabel={t('accent')} value={look.prefs.accent} onChange={(event) => look.setPrefs({ accent: (event.target as HTMLSelectElement).value })}>
            {accentNames.map((name) => (
              <option key={name} value={name}>
                {t(accentKey(name))}
              </option>
            ))}
          </GlassSelect>
        </label>
      </div>
      <ToggleSetting title={t('compact')} description={t('compactSub')} checked={look.prefs.compact} onChange={(compact) => look.setPrefs({ compact })} />
      <ToggleSetting
        title={t('reduceMotion')}
        description={t('reduceMotionSub')}
        checked={look.prefs.reducedMotion}
        onChange={(reducedMotion) => look.setPrefs({ reducedMotion })}
      />
      <h4>{texts.backgroundTitle}</h4>
      <VisualRange
        label={texts.wallpaperVisibility}
        value={s.intensity}
        min={0}
        max={100}
        unit="%"
        disabled={s.backgroundSource !== 'pellix'}
        onPreview={(intensity) => look.preview({ intensity })}
        onCommit={(intensity) => look.update({ intensity })}
      />
      <span class="settings-label">{texts.wallpaperChoose}</span>
      <WallpaperGallery
        entries={wallpapers}
        selected={s.backgroundSource === 'pellix' ? s.app : ''}
        language={language}
        onChoose={(app) => look.update({ app, backgroundSource: 'pellix' })}
      />
      <h4>{texts.homeSettings}</h4>
      <ToggleSetting title={texts.showHero} checked={s.showHero} onChange={(showHero) => look.update({ showHero })} />
      {s.showHero && (
        <>
          <ToggleSetting title={texts.heroRotation} checked={s.heroRotation} onChange={(heroRotation) => look.update({ heroRotation })} />
          <label class="plain-range">
            <span class="visual-range-line">
              <span>{texts.heroSpeed}</span>
              <output>{s.heroSpeed}s</output>
            </span>
            <input
              type="range"
              aria-label={texts.heroSpeed}
              min={7}
              max={20}
              step={1}
              value={s.heroSpeed}
              onInput={(event) => look.update({ heroSpeed: Number((event.currentTarget as HTMLInputElement).value) })}
            />
          </label>
        </>
      )}
    </>
  );
}
