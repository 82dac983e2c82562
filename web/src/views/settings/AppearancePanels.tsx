// The appearance panels of the Settings window. Each control shows the stored value and commits
// through the visual settings store (or the plain keys); sliders preview while they move.
import type { ComponentChildren } from 'preact';

import { useAppearance } from '../../appearance';
import { accentNames, palettesFor, type ModeChoice } from '../../appearance/prefs';
import { fonts, type VisualSettings } from '../../appearance/visual_settings';
import { OptionButtons, ToggleSetting } from '../../ui/small';
import { VisualRange } from '../../ui/VisualRange';
import { appearancePanelTexts } from '../../texts/appearance_panels';
import { t, type TextKey } from '../../texts/texts';
import { useLanguage, useSetLanguage, useTexts } from '../../texts/language';
import { SettingsIcon, type SettingsIconName } from '../../ui/icons';
import { PanelHeading, SelectField } from './panels/parts';

type Texts = (typeof appearancePanelTexts)['en'];

// The swatch colour of each accent is its dark-mode value.
const kAccentSwatch: Record<(typeof accentNames)[number], string> = {
  monochrome: '#e9efec',
  white: '#ffffff',
  gray: '#aeb9b5',
  mint: '#72d6ac',
  emerald: '#47c98b',
  aqua: '#61cfe0',
  blue: '#83a8ed',
  purple: '#b29aed',
  rose: '#ed9bad',
  orange: '#e8ae79',
};

const kModes: readonly { mode: ModeChoice; key: keyof Texts; icon: SettingsIconName }[] = [
  { mode: 'dark', key: 'modeDark', icon: 'moon' },
  { mode: 'light', key: 'modeLight', icon: 'sun' },
  { mode: 'amoled', key: 'modeAmoled', icon: 'contrast' },
  { mode: 'system', key: 'modeSystem', icon: 'monitor' },
];

function Group({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <div class="settings-group" role="group" aria-label={label}>
      <span class="settings-label">{label}</span>
      <div class="settings-choices">{children}</div>
    </div>
  );
}

function Choice({ pressed, onClick, children, class: extra }: { pressed: boolean; onClick: () => void; children: ComponentChildren; class?: string }) {
  return (
    <button type="button" class={`choice-button${extra ? ' ' + extra : ''}`} aria-pressed={pressed} onClick={onClick}>
      {children}
    </button>
  );
}

export function ThemePanel() {
  const texts = useTexts(appearancePanelTexts);
  const language = useLanguage();
  const look = useAppearance();
  const accentKey = (name: string) => (name === 'white' ? 'accentWhite' : name) as TextKey;
  return (
    <div class="settings-panel">
      <PanelHeading title={texts.themeTitle} line={texts.themeLine} />
      <Group label={texts.colorMode}>
        {kModes.map(({ mode, key, icon }) => (
          <Choice key={mode} pressed={look.prefs.mode === mode} onClick={() => look.setPrefs({ mode })}>
            <SettingsIcon name={icon} size={16} />
            {texts[key]}
          </Choice>
        ))}
      </Group>
      <Group label={texts.surfacePalette}>
        {palettesFor(look.mode).map((palette) => (
          <Choice key={palette} pressed={look.palette === palette} onClick={() => look.setPrefs({ preset: palette })}>
            {t(palette as TextKey, language)}
          </Choice>
        ))}
      </Group>
      <Group label={texts.accentColor}>
        {accentNames.map((name) => (
          <Choice key={name} class="accent-choice" pressed={look.prefs.accent === name} onClick={() => look.setPrefs({ accent: name })}>
            <span class="accent-swatch" style={{ background: kAccentSwatch[name] }} aria-hidden="true" />
            {t(accentKey(name), language)}
          </Choice>
        ))}
      </Group>
      <p class="settings-note">{texts.savedHere}</p>
    </div>
  );
}

export function LayoutPanel() {
  const texts = useTexts(appearancePanelTexts);
  const look = useAppearance();
  const s = look.value;
  const set = (patch: Partial<VisualSettings>) => look.update(patch);
  return (
    <div class="settings-panel">
      <div class="settings-row">
        <SelectField
          label={texts.instanceLayout}
          value={s.instanceLayout}
          options={[
            { value: 'comfortable', label: texts.comfortable },
            { value: 'compact', label: texts.compact },
          ]}
          onChange={(instanceLayout) => set({ instanceLayout })}
        />
        <SelectField
          label={texts.cardArtwork}
          value={s.instanceArtwork}
          options={[
            { value: 'full', label: texts.artworkFull },
            { value: 'ambient', label: texts.artworkAmbient },
            { value: 'off', label: texts.artworkOff },
          ]}
          onChange={(instanceArtwork) => set({ instanceArtwork })}
        />
        <SelectField
          label={texts.buttonDensity}
          value={s.buttonDensity}
          options={[
            { value: 'comfortable', label: texts.densityComfortable },
            { value: 'compact', label: texts.densityCompact },
          ]}
          onChange={(buttonDensity) => set({ buttonDensity })}
        />
      </div>
      <h4>{texts.catalogAppearance}</h4>
      <div class="settings-row">
        <SelectField
          label={texts.catalogLayout}
          value={s.catalogLayout}
          options={[
            { value: 'list', label: texts.layoutList },
            { value: 'grid', label: texts.layoutGrid },
          ]}
          onChange={(catalogLayout) => set({ catalogLayout })}
        />
        <SelectField
          label={texts.catalogDensity}
          value={s.catalogDensity}
          options={[
            { value: 'comfortable', label: texts.catalogComfortable },
            { value: 'compact', label: texts.catalogCompact },
          ]}
          onChange={(catalogDensity) => set({ catalogDensity })}
        />
        <SelectField
          label={texts.tagsPerCard}
          value={s.catalogTagLimit}
          options={[0, 3, 6, 9, 12].map((n) => ({ value: n, label: n === 0 ? texts.tagsAll : String(n) }))}
          onChange={(catalogTagLimit) => set({ catalogTagLimit })}
        />
      </div>
      <div class="settings-checks">
        {(
          [
            ['catalogDescription', texts.showDescription],
            ['catalogAuthor', texts.showAuthor],
            ['catalogStats', texts.showStats],
          ] as const
        ).map(([key, label]) => (
          <label key={key} class="settings-check">
            <input type="checkbox" checked={s[key]} onChange={(e) => set({ [key]: e.currentTarget.checked })} />
            {label}
          </label>
        ))}
      </div>
      <Group label={texts.cursor}>
        <Choice pressed={s.cursor === 'custom'} onClick={() => set({ cursor: 'custom' })}>
          {texts.cursorCustom}
        </Choice>
        <Choice pressed={s.cursor === 'system'} onClick={() => set({ cursor: 'system' })}>
          {texts.cursorSystem}
        </Choice>
      </Group>
      <ToggleSetting title={texts.focusMode} description={texts.focusNote} checked={s.focus} onChange={(focus) => set({ focus })} />
      <VisualRange
        label={texts.glassStrength}
        value={s.glass}
        min={5}
        max={35}
        unit="%"
        onPreview={(glass) => look.preview({ glass })}
        onCommit={(glass) => set({ glass })}
      />
      <h4>{texts.visibility}</h4>
      <ToggleSetting
        title={texts.showCommunity}
        description={texts.showCommunityNote}
        checked={s.showCommunity}
        onChange={(showCommunity) => set({ showCommunity })}
      />
    </div>
  );
}

export function TypographyPanel() {
  const texts = useTexts(appearancePanelTexts);
  const look = useAppearance();
  const s = look.value;
  return (
    <div class="settings-panel">
      <PanelHeading title={texts.typographyTitle} />
      <Group label={texts.interfaceFont}>
        {fonts.map((font) => (
          <Choice key={font} class="font-choice" pressed={s.font === font} onClick={() => look.update({ font })}>
            <span style={{ fontFamily: `"${font}", "Nunito", sans-serif` }}>{font}</span>
          </Choice>
        ))}
      </Group>
      <span class="settings-label">{texts.interfaceSize}</span>
      <OptionButtons
        label={texts.interfaceSize}
        options={[90, 100, 110, 120].map((value) => ({ value, label: `${value}%` }))}
        value={s.fontScale}
        onChange={(fontScale) => look.update({ fontScale })}
      />
      {s.font === 'Monocraft' && (
        <Group label={texts.minecraftStyle}>
          <Choice pressed={s.minecraft === 'headings'} onClick={() => look.update({ minecraft: 'headings' })}>
            {texts.styleHeadings}
          </Choice>
          <Choice pressed={s.minecraft === 'full'} onClick={() => look.update({ minecraft: 'full' })}>
            {texts.styleFull}
          </Choice>
        </Group>
      )}
    </div>
  );
}

export function LanguagePanel() {
  const texts = useTexts(appearancePanelTexts);
  const language = useLanguage();
  const setLanguage = useSetLanguage();
  const cards = [
    { code: 'ru' as const, letter: 'А', name: 'Русский', line: texts.russianLine },
    { code: 'en' as const, letter: 'A', name: 'English', line: texts.englishLine },
  ];
  return (
    <div class="settings-panel">
      <span class="settings-overline">{texts.languageOverline}</span>
      <PanelHeading title={texts.languageTitle} line={texts.languageLine} />
      <div class="language-choice" role="radiogroup" aria-label={texts.languageTitle}>
        {cards.map((card) => (
          <button
            key={card.code}
            type="button"
            role="radio"
            aria-checked={language === card.code}
            class={`language-card${language === card.code ? ' selected' : ''}`}
            onClick={() => setLanguage(card.code)}
          >
            <span class="language-letter" aria-hidden="true">
              {card.letter}
            </span>
            <strong>{card.name}</strong>
            <small>{card.line}</small>
          </button>
        ))}
      </div>
    </div>
  );
}
