// "Background": the launcher background (a picture, the theme colour or the desktop seen through
// the window) followed by the Home banner's settings. The picture controls are shared with the
// sidebar panel.
import { useState } from 'preact/hooks';

import { useAppearance } from '../../../appearance';
import { cssUrl } from '../../../appearance/root_output';
import { defaultTreatment, treatmentPositions, type Treatment, type VisualPatch, type VisualSettings } from '../../../appearance/visual_settings';
import { desktopAvailable } from '../../../appearance/window_material';
import { useBackend } from '../../../bridge/BackendProvider';
import { ToggleSetting } from '../../../ui/small';
import { VisualRange } from '../../../ui/VisualRange';
import { isDesktop } from '../../../bridge/shell';
import { appearanceTexts } from '../../../texts/appearance';
import { settingsPanelTexts } from '../../../texts/settings_panels';
import { wallpapersTexts } from '../../../texts/wallpapers';
import { useTexts } from '../../../texts/language';
import { WallpaperGallery } from '../../../wallpapers/Gallery';
import { findWallpaper } from '../../../appearance/registry';
import { launcherSourcePatch } from './panel_logic';
import { Disclosure, Note, PanelHeading, SelectField, SourceButtons } from './parts';
import { WindowMaterialPanel } from './WindowMaterialPanel';
import { importWallpaper, removeWallpaper } from '../../../bridge/commands/settings';

type TreatmentKey = 'globalTreatment' | 'sidebarTreatment';
const cap = (word: string) => word[0].toUpperCase() + word.slice(1);

// "Color and framing": the treatment's colour, vignette, zoom and position.
export function FramingControls({ member }: { member: TreatmentKey }) {
  const texts = useTexts(settingsPanelTexts);
  const look = useAppearance();
  const treatment = look.value[member];
  const with_ = (patch: Partial<Treatment>): VisualPatch => ({ [member]: { ...look.value[member], ...patch } });
  const range = (key: 'brightness' | 'saturation' | 'vignette' | 'zoom', label: string, min: number, max: number) => (
    <VisualRange
      key={key}
      label={label}
      value={treatment[key]}
      min={min}
      max={max}
      unit="%"
      onPreview={(v) => look.preview(with_({ [key]: v }))}
      onCommit={(v) => look.update(with_({ [key]: v }))}
    />
  );
  return (
    <Disclosure title={texts.colorFraming}>
      {range('brightness', texts.treatmentBrightness, 50, 130)}
      {range('saturation', texts.treatmentSaturation, 0, 130)}
      {range('vignette', texts.vignette, 0, 90)}
      {range('zoom', texts.zoom, 100, 140)}
      <SelectField
        label={texts.position}
        name={texts.positionName}
        value={treatment.position}
        options={(['center', 'left', 'right', 'top', 'bottom'] as const satisfies readonly (typeof treatmentPositions)[number][]).map((value) => ({
          value,
          label: texts[`position${cap(value)}` as keyof typeof texts],
        }))}
        onChange={(position) => look.update(with_({ position }))}
      />
    </Disclosure>
  );
}

// Import of a picture of one's own and removal of the imported one in use; only the desktop
// program can read a local file.
export function ImportControls({ target, selected }: { target: 'app' | 'sidebar'; selected: string }) {
  const names = useTexts(wallpapersTexts);
  const look = useAppearance();
  const { run } = useBackend();
  const [busy, setBusy] = useState(false);
  if (!isDesktop) return null;
  const imported = findWallpaper(look.registry, selected)?.custom === true;
  const importImage = async () => {
    setBusy(true);
    try {
      await importWallpaper(run, { target });
      await look.reload();
    } catch {
      // The bridge has shown the failure.
    } finally {
      setBusy(false);
    }
  };
  const removeImage = async () => {
    setBusy(true);
    try {
      await removeWallpaper(run, { id: selected });
      const patch: VisualPatch = {};
      if (look.value.app === selected) patch.app = 'meadow';
      if (look.value.sidebar === selected) patch.sidebar = 'meadow';
      look.update(patch);
      await look.reload();
    } catch {
      // The bridge has shown the failure; the choice stays as it was.
    } finally {
      setBusy(false);
    }
  };
  return (
    <div class="settings-actions">
      <button type="button" class="quiet-button" disabled={busy} onClick={importImage}>
        {busy ? names.wallpaperImporting : names.wallpaperImport}
      </button>
      {imported && (
        <button type="button" class="quiet-button danger" disabled={busy} onClick={removeImage}>
          {names.wallpaperRemove}
        </button>
      )}
    </div>
  );
}

function LauncherPreview() {
  const texts = useTexts(settingsPanelTexts);
  const look = useAppearance();
  const url = findWallpaper(look.registry, look.value.app)?.app;
  return (
    <div class="background-preview" aria-hidden="true">
      <span class="background-preview-art" style={url ? { backgroundImage: cssUrl(url) } : undefined} />
      <span class="background-preview-veil" />
      <span class="background-preview-card panel">
        <strong>Pellix</strong>
        <small>{texts.previewWorld}</small>
      </span>
    </div>
  );
}

export function LauncherBackgroundPanel() {
  const texts = useTexts(settingsPanelTexts);
  const names = useTexts(wallpapersTexts);
  const material = useTexts(appearanceTexts);
  const look = useAppearance();
  const s = look.value;
  const desktop = desktopAvailable(look.native.capabilities);
  const wallpapers = look.registry.filter((entry) => entry.app !== undefined);
  return (
    <div class="settings-panel">
      <PanelHeading title={names.backgroundTitle} line={texts.backgroundLine} />
      <SourceButtons<VisualSettings['backgroundSource']>
        label={texts.backgroundSource}
        value={s.backgroundSource}
        options={[
          { value: 'pellix', label: texts.sourcePicture, line: texts.sourcePictureLine },
          { value: 'solid', label: texts.sourceSolid, line: texts.sourceSolidLine },
          { value: 'desktop', label: texts.sourceDesktop, line: desktop ? texts.sourceDesktopLine : texts.sourceUnavailable, disabled: !desktop },
        ]}
        onChange={(source) => look.update(launcherSourcePatch(s, source, look.native.capabilities))}
      />
      {s.backgroundSource === 'solid' && <Note>{texts.solidNote}</Note>}
      {s.backgroundSource === 'desktop' && (
        <>
          <Note>{texts.desktopNote}</Note>
          <WindowMaterialPanel />
        </>
      )}
      {s.backgroundSource === 'pellix' && (
        <>
          <LauncherPreview />
          <VisualRange
            label={names.wallpaperVisibility}
            value={s.intensity}
            min={0}
            max={100}
            unit="%"
            onPreview={(intensity) => look.preview({ intensity })}
            onCommit={(intensity) => look.update({ intensity })}
          />
          <VisualRange
            label={texts.wallpaperBlur}
            value={s.blur}
            min={0}
            max={32}
            unit=" px"
            onPreview={(blur) => look.preview({ blur })}
            onCommit={(blur) => look.update({ blur })}
          />
          <VisualRange
            label={texts.backgroundShading}
            value={s.globalTreatment.overlay}
            min={0}
            max={100}
            unit="%"
            onPreview={(overlay) => look.preview({ globalTreatment: { ...s.globalTreatment, overlay } })}
            onCommit={(overlay) => look.update({ globalTreatment: { ...look.value.globalTreatment, overlay } })}
          />
          <Note>{texts.backgroundNote}</Note>
          <span class="settings-label">{names.wallpaperChoose}</span>
          <WallpaperGallery entries={wallpapers} selected={s.app} onChoose={(app) => look.update({ app, backgroundSource: 'pellix' })} />
          <FramingControls member="globalTreatment" />
          <ImportControls target="app" selected={s.app} />
          <div class="settings-actions">
            <button type="button" class="quiet-button" onClick={() => look.update({ globalTreatment: { ...defaultTreatment }, intensity: 85, blur: 8 })}>
              {texts.resetBackground}
            </button>
          </div>
        </>
      )}
      {s.backgroundSource !== 'desktop' && (
        <Disclosure title={material.materialDisclosure}>
          <WindowMaterialPanel />
        </Disclosure>
      )}
    </div>
  );
}

export function BackgroundPanel() {
  const names = useTexts(wallpapersTexts);
  const look = useAppearance();
  const s = look.value;
  return (
    <div class="settings-panel">
      <LauncherBackgroundPanel />
      <h4>{names.homeSettings}</h4>
      <ToggleSetting title={names.showHero} checked={s.showHero} onChange={(showHero) => look.update({ showHero })} />
      {s.showHero && (
        <>
          <ToggleSetting title={names.heroRotation} checked={s.heroRotation} onChange={(heroRotation) => look.update({ heroRotation })} />
          <HeroSpeed />
        </>
      )}
    </div>
  );
}

// A plain range that commits on every step.
function HeroSpeed() {
  const names = useTexts(wallpapersTexts);
  const look = useAppearance();
  return (
    <label class="visual-range">
      <span class="visual-range-line">
        <span>{names.heroSpeed}</span>
        <output>{look.value.heroSpeed}s</output>
      </span>
      <input
        type="range"
        aria-label={names.heroSpeed}
        min={7}
        max={20}
        value={look.value.heroSpeed}
        onInput={(event) => look.update({ heroSpeed: Number(event.currentTarget.value) })}
      />
    </label>
  );
}
