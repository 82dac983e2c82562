// The "Window Material / Vibrancy" panel and the "Window" panel that ends with it. The status line
// reports what the backend really applied, not what was asked for.
import { useAppearance } from '../../../appearance';
import {
  chooseBackgroundSource,
  chooseWindowMaterial,
  materialOptions,
  materialStatusLine,
  windowTuningDisabled,
} from '../../../appearance/window_material';
import type { VisualSettings } from '../../../appearance/visual_settings';
import { VisualRange } from '../../../ui/VisualRange';
import { appearanceTexts } from '../../../texts/appearance';
import { useLanguage, useTexts } from '../../../texts/language';
import { Note, PanelHeading, SelectField } from './parts';

export function WindowMaterialPanel() {
  const names = useTexts(appearanceTexts);
  const language = useLanguage();
  const look = useAppearance();
  const s = look.value;
  const native = look.native;
  const tuningOff = windowTuningDisabled(s, native.applied);
  return (
    <div class="settings-panel window-material-panel">
      <h4>{names.materialPanelTitle}</h4>
      <div class="settings-row">
        <SelectField<VisualSettings['backgroundSource']>
          label={names.materialBackgroundSource}
          value={s.backgroundSource}
          options={[
            { value: 'pellix', label: names.materialSourcePellix },
            { value: 'desktop', label: names.materialSourceDesktop },
            { value: 'solid', label: names.materialSourceSolid },
          ]}
          onChange={(source) => look.update(chooseBackgroundSource(s, source, native.capabilities))}
        />
        <SelectField
          label={names.materialWindowMaterial}
          value={s.material}
          options={materialOptions(native.capabilities, language)}
          onChange={(material) => look.update(chooseWindowMaterial(material))}
        />
      </div>
      <Note status>{materialStatusLine(native, language)}</Note>
      <VisualRange
        label={names.materialTransparency}
        value={s.windowTransparency}
        min={0}
        max={100}
        unit="%"
        disabled={tuningOff}
        onPreview={(windowTransparency) => look.preview({ windowTransparency })}
        onCommit={(windowTransparency) => look.update({ windowTransparency, vibrancyPreset: 'custom' })}
      />
      <SelectField<VisualSettings['tint']>
        label={names.materialTint}
        value={s.tint}
        disabled={tuningOff}
        options={[
          { value: 'neutral', label: 'Neutral' },
          { value: 'theme', label: 'Theme' },
          { value: 'strong', label: 'Strong' },
        ]}
        onChange={(tint) => look.update({ tint })}
      />
    </div>
  );
}

export function WindowPanel() {
  const names = useTexts(appearanceTexts);
  const look = useAppearance();
  const s = look.value;
  return (
    <div class="settings-panel">
      <PanelHeading title={names.windowPanelTitle} line={names.windowPanelNote} />
      <div class="settings-row">
        <SelectField<VisualSettings['titlebarBranding']>
          label={names.windowBranding}
          value={s.titlebarBranding}
          options={[
            { value: 'icon', label: 'Icon' },
            { value: 'text', label: 'Text' },
            { value: 'icon-text', label: 'Icon + Text' },
            { value: 'hidden', label: 'Hidden' },
          ]}
          onChange={(titlebarBranding) => look.update({ titlebarBranding })}
        />
        <SelectField<VisualSettings['windowControls']>
          label={names.windowControlsStyle}
          value={s.windowControls}
          options={[
            { value: 'windows', label: 'Windows' },
            { value: 'minimal', label: 'Minimal' },
            { value: 'compact', label: 'Compact' },
            { value: 'traffic-lights', label: 'Traffic Lights' },
          ]}
          onChange={(windowControls) => look.update({ windowControls })}
        />
        <SelectField<VisualSettings['controlsPosition']>
          label={names.windowControlsPosition}
          value={s.controlsPosition}
          options={[
            { value: 'left', label: names.positionLeft },
            { value: 'right', label: names.positionRight },
          ]}
          onChange={(controlsPosition) => look.update({ controlsPosition })}
        />
      </div>
      <WindowMaterialPanel />
    </div>
  );
}
