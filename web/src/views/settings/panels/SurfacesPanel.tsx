// "Surfaces & transparency": the material preset, surface opacity and blur, a live preview, a
// comparison of the seven styles and the advanced per-category controls.
import { useAppearance } from '../../../appearance';
import { computeMaterials, categoryStyle, opaqueMode } from '../../../appearance/materials';
import { materialStyles, type MaterialCategory, type MaterialPreset, type MaterialStyle, type VisualSettings } from '../../../appearance/visual_settings';
import { VisualRange } from '../../../ui/VisualRange';
import { appearanceTexts } from '../../../texts/appearance';
import { settingsPanelTexts } from '../../../texts/settings_panels';
import { useTexts } from '../../../texts/language';
import { SettingsIcon } from '../../../ui/icons';
import { applyPreset, presetChoices, setCategoryStyle, setLinked, surfaceRangesDisabled, swatchSettings } from './panel_logic';
import { Check, Disclosure, Note, PanelHeading, SelectField } from './parts';
import { IconButton } from '../../../ui/IconButton';

type Names = (typeof appearanceTexts)['en'];
const cap = (word: string) => word[0].toUpperCase() + word.slice(1);
export const styleLabel = (names: Names, style: MaterialStyle) => names[`style${cap(style)}` as keyof Names];
const styleNote = (names: Names, style: MaterialStyle) => names[`style${cap(style)}Note` as keyof Names];

function presetLabel(names: Names, preset: MaterialPreset): string {
  if ((materialStyles as readonly string[]).includes(preset)) return styleLabel(names, preset as MaterialStyle);
  return names[`preset${cap(preset)}` as keyof Names];
}

export const styleOptions = (names: Names) => materialStyles.map((style) => ({ value: style, label: styleLabel(names, style) }));

// The categories with a select of their own here; the sidebar's is in the sidebar panel.
const kOwnSelects: readonly MaterialCategory[] = ['cards', 'buttons', 'popovers', 'dialogs', 'inputs', 'titlebar', 'floating'];

// A small sheet of three bars painted with the cards' variables of the given record.
function Swatch({ settings }: { settings: VisualSettings }) {
  const { properties } = computeMaterials(settings);
  const local = Object.fromEntries(Object.entries(properties).filter(([name]) => name.startsWith('--mat-cards-')));
  return (
    <span class="material-swatch" style={local} aria-hidden="true">
      <span />
      <span />
      <span />
    </span>
  );
}

function Preview() {
  const texts = useTexts(settingsPanelTexts);
  return (
    <div class="material-preview" role="img" aria-label={texts.livePreview}>
      <div class="material-preview-sidebar">
        <SettingsIcon name="panel" size={16} />
        <span>Pellix</span>
      </div>
      <div class="material-preview-card panel">
        <strong>{texts.previewWorld}</strong>
        <small>Minecraft · Fabric</small>
        <div class="material-preview-actions">
          <button type="button" class="primary-button" tabIndex={-1}>
            {texts.previewPlay}
          </button>
          <button type="button" class="quiet-button" tabIndex={-1}>
            {texts.previewDetails}
          </button>
          <IconButton class="quiet-button icon-only" label={texts.previewRenameName} tooltip={texts.previewRename} tabIndex={-1}>
            <SettingsIcon name="pencil" size={14} />
          </IconButton>
          <IconButton class="quiet-button icon-only" label={texts.previewDeleteName} tooltip={texts.previewDelete} tabIndex={-1}>
            <SettingsIcon name="trash" size={14} />
          </IconButton>
        </div>
      </div>
    </div>
  );
}

export function SurfacesPanel() {
  const texts = useTexts(settingsPanelTexts);
  const names = useTexts(appearanceTexts);
  const look = useAppearance();
  const s = look.value;
  const disabled = surfaceRangesDisabled(s);
  const opaque = opaqueMode(s);
  const range = (key: keyof VisualSettings, label: string, min: number, max: number, unit = '%') => (
    <VisualRange
      key={key}
      label={label}
      value={s[key] as number}
      min={min}
      max={max}
      unit={unit}
      onPreview={(v) => look.preview({ [key]: v })}
      onCommit={(v) => look.update({ [key]: v })}
    />
  );

  return (
    <div class="settings-panel surfaces-panel">
      <PanelHeading title={texts.surfacesTitle} line={texts.surfacesLine} />
      <SelectField
        label={texts.materialPreset}
        value={s.materialPreset}
        options={presetChoices(s.materialPreset).map((value) => ({ value, label: presetLabel(names, value) }))}
        onChange={(preset) => preset !== 'custom' && look.update(applyPreset(preset))}
      />
      <VisualRange
        label={texts.surfaceOpacity}
        value={s.surfaceOpacity}
        min={20}
        max={100}
        unit="%"
        disabled={disabled.opacity}
        onPreview={(surfaceOpacity) => look.preview({ surfaceOpacity })}
        onCommit={(surfaceOpacity) => look.update({ surfaceOpacity })}
      />
      <VisualRange
        label={texts.surfaceBlur}
        value={s.surfaceBlur}
        min={0}
        max={32}
        unit=" px"
        disabled={disabled.blur}
        onPreview={(surfaceBlur) => look.preview({ surfaceBlur })}
        onCommit={(surfaceBlur) => look.update({ surfaceBlur })}
      />
      <Note>{texts.surfacesNote}</Note>
      {opaque && <Note status>{texts.opaqueNote}</Note>}
      <Preview />
      <Disclosure title={texts.compareStyles}>
        <div class="material-compare" role="group" aria-label={texts.materialPreviews}>
          {materialStyles.map((style) => (
            <button
              key={style}
              type="button"
              class={`choice-button material-compare-button${s.materialPreset === style ? ' selected' : ''}`}
              aria-pressed={s.materialPreset === style}
              data-tooltip={styleNote(names, style)}
              data-style={style}
              onClick={() => look.update(applyPreset(style))}
            >
              <Swatch settings={swatchSettings(s, style)} />
              <strong>{styleLabel(names, style)}</strong>
              <small>{styleNote(names, style)}</small>
            </button>
          ))}
        </div>
      </Disclosure>
      <Disclosure title={texts.advancedMaterials}>
        <Check label={texts.oneStyle} checked={s.materialLinked} onChange={(linked) => look.update(setLinked(s, linked))} />
        {s.materialLinked ? (
          <SelectField
            label={texts.sharedMaterial}
            value={s.materialStyle}
            options={styleOptions(names)}
            onChange={(materialStyle) => look.update({ materialStyle })}
          />
        ) : (
          <div class="settings-row">
            {kOwnSelects.map((category) => (
              <SelectField
                key={category}
                label={names[`category${cap(category)}` as keyof Names]}
                value={categoryStyle(s, category)}
                options={styleOptions(names)}
                onChange={(style) => look.update(setCategoryStyle(s, category, style))}
              />
            ))}
          </div>
        )}
        {range('materialIntensity', texts.materialIntensity, 0, 100)}
        {range('materialSaturation', texts.saturation, 50, 160)}
        {range('materialBrightness', texts.brightness, 80, 120)}
        {range('materialContrast', texts.contrast, 80, 120)}
        {range('materialHighlight', texts.edgeHighlight, 0, 160)}
        {range('materialBorder', texts.borderStrength, 0, 160)}
        {range('materialShadow', texts.shadowDepth, 0, 160)}
        {range('materialRadius', texts.cornerRadius, 8, 28, ' px')}
        {range('titlebarMaterialIntensity', texts.titlebarIntensity, 0, 150)}
        <Check label={texts.accentTint} checked={s.materialAccent} onChange={(materialAccent) => look.update({ materialAccent })} />
      </Disclosure>
      <Check label={texts.reduceTransparency} checked={s.reduceTransparency} onChange={(reduceTransparency) => look.update({ reduceTransparency })} />
      <div class="settings-actions">
        <button type="button" class="quiet-button" onClick={() => look.update(applyPreset('pellix'))}>
          {texts.resetMaterials}
        </button>
      </div>
    </div>
  );
}
