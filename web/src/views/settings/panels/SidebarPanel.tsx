// "Sidebar": side, layout and compact mode, the sidebar's own background (a picture, the theme
// colour or a colour of one's own) and its material.
import { useAppearance } from '../../../appearance';
import { categoryStyle } from '../../../appearance/materials';
import { cssUrl } from '../../../appearance/root_output';
import { defaultSidebarTreatment, type VisualSettings } from '../../../appearance/visual_settings';
import { ToggleSetting } from '../../../ui/small';
import { VisualRange } from '../../../ui/VisualRange';
import { appearanceTexts } from '../../../texts/appearance';
import { settingsPanelTexts } from '../../../texts/settings_panels';
import { wallpapersTexts } from '../../../texts/wallpapers';
import { useTexts } from '../../../texts/language';
import { WallpaperGallery } from '../../../wallpapers/Gallery';
import { fallbackSidebarArt, findWallpaper } from '../../../appearance/registry';
import { FramingControls, ImportControls } from './BackgroundPanel';
import { setCategoryStyle, sidebarForcedOpaque, sidebarPicturePatch } from './panel_logic';
import { ChoiceRow, Disclosure, Note, PanelHeading, SelectField, SourceButtons } from './parts';
import { styleOptions } from './SurfacesPanel';

function SidebarBackground() {
  const texts = useTexts(settingsPanelTexts);
  const names = useTexts(wallpapersTexts);
  const look = useAppearance();
  const s = look.value;
  const opaque = sidebarForcedOpaque(s);
  const source = s.sidebarBackgroundSource;
  const pictures = look.registry.filter((entry) => entry.sidebar !== undefined);
  const art = findWallpaper(look.registry, s.sidebar)?.sidebar ?? fallbackSidebarArt;
  return (
    <fieldset class="settings-panel sidebar-background" disabled={opaque}>
      <PanelHeading title={texts.sidebarBackground} line={texts.sidebarBackgroundLine} />
      {opaque && <Note status>{texts.sidebarOpaqueNote}</Note>}
      <SourceButtons<VisualSettings['sidebarBackgroundSource']>
        label={texts.sidebarBackground}
        value={source}
        options={[
          { value: 'picture', label: texts.sidebarPicture, line: texts.sidebarPictureLine },
          { value: 'theme', label: texts.sidebarTheme, line: texts.sidebarThemeLine },
          { value: 'color', label: texts.sidebarCustom, line: texts.sidebarCustomLine },
        ]}
        onChange={(sidebarBackgroundSource) =>
          look.update(sidebarBackgroundSource === 'picture' ? sidebarPicturePatch(s, { sidebarBackgroundSource }) : { sidebarBackgroundSource })
        }
      />
      {source === 'picture' && categoryStyle(s, 'sidebar') === 'solid' && <Note status>{texts.sidebarSolidHides}</Note>}
      {source !== 'picture' && (
        <>
          {source === 'color' && (
            <label class="settings-field sidebar-color-field">
              <span>{texts.sidebarColor}</span>
              <span class="sidebar-color-line">
                <input type="color" aria-label={texts.sidebarColor} value={s.sidebarColor} onChange={(e) => look.update({ sidebarColor: e.currentTarget.value })} />
                <span class="selectable">{s.sidebarColor.toUpperCase()}</span>
              </span>
            </label>
          )}
          <div class={`sidebar-colour-preview${source === 'theme' ? ' theme' : ''}`}>
            <strong>Pellix</strong>
            <small>{texts.sidebarPreviewLine}</small>
          </div>
          <VisualRange
            label={texts.sidebarColorOpacity}
            value={s.sidebarColorOpacity}
            min={20}
            max={100}
            unit="%"
            onPreview={(sidebarColorOpacity) => look.preview({ sidebarColorOpacity })}
            onCommit={(sidebarColorOpacity) => look.update({ sidebarColorOpacity })}
          />
          <Note>{texts.sidebarColorNote}</Note>
        </>
      )}
      {source === 'picture' && (
        <>
          <div class="background-preview sidebar-preview" aria-hidden="true">
            <span class="background-preview-art" style={{ backgroundImage: cssUrl(art) }} />
            <span class="background-preview-veil" />
          </div>
          <VisualRange
            label={names.wallpaperVisibility}
            value={s.sidebarIntensity}
            min={0}
            max={100}
            unit="%"
            onPreview={(sidebarIntensity) => look.preview({ sidebarIntensity })}
            onCommit={(sidebarIntensity) => look.update({ sidebarIntensity })}
          />
          <VisualRange
            label={texts.wallpaperBlur}
            value={s.sidebarBlur}
            min={0}
            max={20}
            unit=" px"
            onPreview={(sidebarBlur) => look.preview({ sidebarBlur })}
            onCommit={(sidebarBlur) => look.update({ sidebarBlur })}
          />
          <VisualRange
            label={texts.sidebarTint}
            value={s.sidebarTreatment.overlay}
            min={0}
            max={100}
            unit="%"
            onPreview={(overlay) => look.preview({ sidebarTreatment: { ...s.sidebarTreatment, overlay } })}
            onCommit={(overlay) => look.update({ sidebarTreatment: { ...look.value.sidebarTreatment, overlay } })}
          />
          <Note>{texts.backgroundNote}</Note>
          <span class="settings-label">{names.wallpaperChoose}</span>
          <WallpaperGallery entries={pictures} picture="sidebar" selected={s.sidebar} onChoose={(sidebar) => look.update(sidebarPicturePatch(s, { sidebar }))} />
          <FramingControls member="sidebarTreatment" />
          <ImportControls target="sidebar" selected={s.sidebar} />
          <div class="settings-actions">
            <button
              type="button"
              class="quiet-button"
              onClick={() => look.update({ sidebarTreatment: { ...defaultSidebarTreatment }, sidebarIntensity: 85, sidebarBlur: 12 })}
            >
              {texts.resetBackground}
            </button>
          </div>
        </>
      )}
    </fieldset>
  );
}

export function SidebarPanel() {
  const texts = useTexts(settingsPanelTexts);
  const names = useTexts(appearanceTexts);
  const look = useAppearance();
  const s = look.value;
  return (
    <div class="settings-panel">
      <PanelHeading title={texts.sidebarTitle} line={texts.sidebarLine} />
      <h4>{texts.positionSize}</h4>
      <ChoiceRow<VisualSettings['sidebarSide']>
        label={texts.sidebarSide}
        showLabel={false}
        value={s.sidebarSide}
        options={[
          { value: 'left', label: texts.sideLeft },
          { value: 'right', label: texts.sideRight },
        ]}
        onChange={(sidebarSide) => look.update({ sidebarSide })}
      />
      <SelectField<VisualSettings['sidebarMode']>
        label={texts.sidebarLayout}
        value={s.sidebarMode}
        options={[
          { value: 'attached', label: texts.sidebarAttached },
          { value: 'floating', label: texts.sidebarFloating },
        ]}
        onChange={(sidebarMode) => look.update({ sidebarMode })}
      />
      <ToggleSetting title={texts.compactSidebar} description={texts.compactSidebarNote} checked={look.prefs.compact} onChange={(compact) => look.setPrefs({ compact })} />
      <SidebarBackground />
      <Disclosure title={texts.sidebarDepth}>
        <SelectField
          label={names.categorySidebar}
          value={categoryStyle(s, 'sidebar')}
          options={styleOptions(names)}
          onChange={(style) => look.update(setCategoryStyle(s, 'sidebar', style))}
        />
        <VisualRange
          label={texts.sidebarMaterialIntensity}
          value={s.sidebarMaterialIntensity}
          min={0}
          max={150}
          unit="%"
          onPreview={(sidebarMaterialIntensity) => look.preview({ sidebarMaterialIntensity })}
          onCommit={(sidebarMaterialIntensity) => look.update({ sidebarMaterialIntensity })}
        />
        <Note>{texts.sidebarMaterialNote}</Note>
      </Disclosure>
    </div>
  );
}
