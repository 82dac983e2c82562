// Browse mode's project details: what the project is, whether it has a release for this instance,
// the version to add, its description, first pictures and the chosen version's changelog.
import { GlassSelect } from '../../../ui/GlassSelect';
import { InlineError } from '../../../errors/ErrorBlocks';
import { ProjectBody } from '../../../catalog/ProjectPage';
import { RemoteImage } from '../../../rich/RemoteImage';
import { RichText } from '../../../rich/RichText';
import type { ContentTexts } from '../../../texts/content';
import { useLanguage } from '../../../texts/language';
import type { Details, Version } from './browse_state';
import { KindIcon } from '../../../ui/icons';
import { versionInstalled, versionTypeLabel, type ContentInstance, type InstallRequest, type Item, type Kind } from './content_logic';

export function BrowseDetails(props: {
  texts: ContentTexts;
  details: Details;
  versions: Version[];
  chosen: string;
  setChosen: (id: string) => void;
  instance: ContentInstance;
  provider: string;
  kind: Kind;
  world: string;
  beta: boolean;
  items: readonly Item[];
  changeLocked: boolean;
  onBack: () => void;
  onInstallOne: (request: InstallRequest) => void;
}) {
  const { texts, details, versions, chosen, instance, provider, kind, world, beta } = props;
  const language = useLanguage();
  const version = versions.find((v) => v.id === chosen);
  const installedVersion = chosen !== '' && versionInstalled(chosen, props.items, provider, kind, world);
  const addDisabled = props.changeLocked || !chosen || (kind === 'datapack' && !world) || installedVersion;
  return (
    <div class="content-view content-detail">
      <button type="button" class="quiet-button content-back" onClick={props.onBack}>
        {texts.back}
      </button>
      <div class="content-project-heading">
        <span class="content-project-icon" aria-hidden="true">
          {details.icon_url ? <RemoteImage src={details.icon_url} alt="" /> : <KindIcon kind={kind} size={26} />}
        </span>
        <div>
          <h4>{details.title}</h4>
          {details.pellix_authors && details.pellix_authors.length > 0 && <small>{details.pellix_authors.join(', ')}</small>}
          {details.description && <p>{details.description}</p>}
          {typeof details.downloads === 'number' && (
            <small>
              {details.downloads.toLocaleString(language)} {texts.downloads}
            </small>
          )}
        </div>
      </div>
      <div class="content-chips">
        <span class="chip">Minecraft {instance.minecraft}</span>
        <span class="chip">{instance.loader}</span>
        <span class={`chip ${versions.length > 0 ? 'compatible' : 'incompatible'}`}>{versions.length > 0 ? texts.compatible : texts.incompatible}</span>
      </div>
      {versions.length === 0 && (
        <InlineError
          error={{
            code: 'content_incompatible',
            message: 'No compatible release',
            context: {
              reason: 'no_release',
              name: details.title,
              required: beta ? 'any' : 'stable',
              actual: `Minecraft ${instance.minecraft} / ${instance.loader}`,
            },
          }}
        />
      )}
      <div class="content-detail-install">
        <GlassSelect
          ariaLabel={texts.versions}
          value={chosen}
          disabled={props.changeLocked || versions.length === 0}
          onChange={(e) => props.setChosen((e.target as HTMLSelectElement).value)}
        >
          {versions.map((v) => (
            <option key={v.id} value={v.id}>
              {v.name} · {versionTypeLabel(v.version_type, texts)}
            </option>
          ))}
        </GlassSelect>
        <button
          type="button"
          class="primary-button content-detail-add"
          disabled={addDisabled}
          onClick={() =>
            props.onInstallOne({ provider, project: details.id, version: chosen, kind, world: kind === 'datapack' && world ? world : null, beta })
          }
        >
          {installedVersion ? texts.installed : texts.add}
        </button>
      </div>
      {details.body && (
        <div class="content-body">
          <ProjectBody body={details.body} format={details.body_format} />
        </div>
      )}
      {details.gallery && details.gallery.length > 0 && (
        <div class="content-gallery">
          {details.gallery.slice(0, 4).map((image) => (
            <RemoteImage key={image.url} src={image.url} alt="" />
          ))}
        </div>
      )}
      {version?.changelog && (
        <details class="content-changelog">
          <summary>{texts.changelog}</summary>
          <RichText source={version.changelog} />
        </details>
      )}
    </div>
  );
}
