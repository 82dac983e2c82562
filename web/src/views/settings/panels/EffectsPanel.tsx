// "Effects": the ambient effect, its preset, the particle sliders that preview on the live layer,
// the plain effect controls and the reduce-motion switch. "Graphics quality" lives here too.
import { useAppearance } from '../../../appearance';
import { chooseAmbientPatch, effectPresetPatch, previewParticles } from '../../../appearance/effects';
import { ambientEffects, type VisualSettings } from '../../../appearance/visual_settings';
import { ToggleSetting } from '../../../ui/small';
import { VisualRange } from '../../../ui/VisualRange';
import { appearancePanelTexts } from '../../../texts/appearance_panels';
import { appearanceTexts } from '../../../texts/appearance';
import { settingsPanelTexts } from '../../../texts/settings_panels';
import { useTexts } from '../../../texts/language';
import { ChoiceRow, Disclosure, Note, PanelHeading, SelectField } from './parts';

type Names = (typeof appearanceTexts)['en'];
const kEffectKey: Record<VisualSettings['ambient'], keyof Names> = {
  off: 'effectOff',
  automatic: 'effectAutomatic',
  sakura: 'effectSakura',
  snow: 'effectSnow',
  autumn: 'effectAutumn',
  embers: 'effectEmbers',
};
const kPresets = ['off', 'low', 'medium', 'high', 'custom'] as const;

export function EffectsPanel() {
  const texts = useTexts(settingsPanelTexts);
  const names = useTexts(appearanceTexts);
  const motion = useTexts(appearancePanelTexts);
  const look = useAppearance();
  const s = look.value;
  const paused = look.effectsPaused;
  const presetKey = (p: (typeof kPresets)[number]) => `effectPreset${p[0].toUpperCase()}${p.slice(1)}` as keyof typeof texts;
  const particle = (key: 'density' | 'particleSize' | 'particleSpeed' | 'particleOpacity' | 'particleWind', label: string, min: number, max: number) => (
    <VisualRange key={key} label={label} value={s[key]} min={min} max={max} onPreview={(v) => previewParticles(document, key, v)} onCommit={(v) => look.update({ [key]: v, effectPreset: 'custom' })} />
  );
  const plain = (key: 'density' | 'particleSpeed' | 'particleOpacity' | 'particleSize', label: string, min: number, max: number, unit = '') => (
    <VisualRange key={`plain-${key}`} label={label} value={s[key]} min={min} max={max} unit={unit} onCommit={(v) => look.update({ [key]: v })} />
  );
  return (
    <div class="settings-panel">
      <PanelHeading title={texts.effectsTitle} />
      <ChoiceRow
        label={texts.ambientEffects}
        value={s.ambient}
        options={ambientEffects.map((value) => ({ value, label: names[kEffectKey[value]] }))}
        onChange={(ambient) => look.update(chooseAmbientPatch(ambient, s))}
      />
      <Note>{texts.effectsNote}</Note>
      {paused && s.ambient !== 'off' && <Note status>{paused === 'focus' ? names.effectsPausedFocus : names.effectsPausedMotion}</Note>}
      <SelectField
        label={texts.effectPreset}
        value={s.effectPreset}
        options={kPresets.map((value) => ({ value, label: texts[presetKey(value)] }))}
        onChange={(preset) => look.update(effectPresetPatch(preset, s))}
      />
      {particle('density', texts.particleCount, 4, 24)}
      {particle('particleSize', texts.particleSize, 60, 160)}
      {particle('particleSpeed', texts.particleSpeed, 50, 150)}
      {particle('particleOpacity', texts.particleOpacity, 5, 50)}
      {particle('particleWind', texts.particleWind, 0, 180)}
      <Disclosure title={texts.effectControls}>
        {plain('density', texts.density, 4, 24)}
        {plain('particleSpeed', texts.speed, 50, 150, '%')}
        {plain('particleOpacity', texts.opacity, 5, 35, '%')}
        {plain('particleSize', texts.particleSize, 60, 140, '%')}
        <div class="settings-actions">
          <button type="button" class="quiet-button" onClick={() => look.update({ density: 12, particleSpeed: 100, particleOpacity: 20, particleSize: 100 })}>
            {texts.reset}
          </button>
        </div>
      </Disclosure>
      <ToggleSetting
        title={motion.reduceMotion}
        description={motion.reduceMotionNote}
        checked={look.prefs.reducedMotion}
        onChange={(reducedMotion) => look.setPrefs({ reducedMotion })}
      />
    </div>
  );
}

export function QualityPanel() {
  const texts = useTexts(settingsPanelTexts);
  const names = useTexts(appearanceTexts);
  const look = useAppearance();
  return (
    <div class="settings-panel">
      <PanelHeading title={texts.qualityTitle} />
      <ChoiceRow
        showLabel={false}
        label={texts.qualityTitle}
        value={look.value.quality}
        options={[
          { value: 'low', label: names.qualityLow },
          { value: 'balanced', label: names.qualityBalanced },
          { value: 'high', label: names.qualityHigh },
        ]}
        onChange={(quality) => look.update({ quality })}
      />
      <Note>{names.qualityNote}</Note>
    </div>
  );
}
