// The New instance form's derived values: whether the loader check for the chosen game version is
// still running, which loader and loader version would be sent, whether the form can be sent, and
// the command that sends it.
import type { Call, RunOptions } from '../../bridge/commands/call';
import { createInstance, importMrpack } from '../../bridge/commands/instances';

export const kLoaders = ['fabric', 'quilt', 'forge', 'neoforge'] as const;
export type Loader = 'vanilla' | (typeof kLoaders)[number];

export interface LoaderCatalogue {
  minecraft: string | null;
  versions: Partial<Record<Loader, string[]>>;
  failed: Loader[];
}

export const emptyCatalogue: LoaderCatalogue = { minecraft: null, versions: {}, failed: [] };

export interface PackPreview {
  path: string;
  name: string;
  minecraft?: string;
  loader?: string;
  loader_version?: string | null;
  version?: string;
  files?: number;
  download_bytes?: number;
  sha256: string;
}

export interface FormState {
  minecraft: string;
  loader: Loader;
  loaderVersion: string;
  name: string;
  pack: PackPreview | null;
  catalogue: LoaderCatalogue;
}

export function checking(form: FormState): boolean {
  return form.minecraft !== '' && form.catalogue.minecraft !== form.minecraft;
}

export function effectiveLoader(form: FormState): Loader {
  if (form.loader === 'vanilla' || form.catalogue.minecraft !== form.minecraft) return 'vanilla';
  return (form.catalogue.versions[form.loader]?.length ?? 0) > 0 ? form.loader : 'vanilla';
}

export function offeredLoaderVersions(form: FormState): string[] {
  const loader = effectiveLoader(form);
  return loader === 'vanilla' ? [] : (form.catalogue.versions[loader] ?? []);
}

export function effectiveLoaderVersion(form: FormState): string {
  const offered = offeredLoaderVersions(form);
  return offered.includes(form.loaderVersion) ? form.loaderVersion : (offered[0] ?? '');
}

export function offeredLoaders(form: FormState): Loader[] {
  if (form.catalogue.minecraft !== form.minecraft) return ['vanilla'];
  return ['vanilla', ...kLoaders.filter((l) => (form.catalogue.versions[l]?.length ?? 0) > 0)];
}

export function readyToSubmit(form: FormState): boolean {
  if (form.name.trim() === '') return false;
  if (form.pack) return true;
  if (form.minecraft === '' || checking(form)) return false;
  return effectiveLoader(form) === 'vanilla' || effectiveLoaderVersion(form) !== '';
}

// The four loader queries of one game version, settled: each success gives its distinct versions in
// the order answered, each failure marks its loader as failed.
export function catalogueFrom(minecraft: string, answers: readonly PromiseSettledResult<unknown>[]): LoaderCatalogue {
  const catalogue: LoaderCatalogue = { minecraft, versions: {}, failed: [] };
  kLoaders.forEach((loader, index) => {
    const answer = answers[index];
    if (!answer || answer.status === 'rejected') {
      catalogue.failed.push(loader);
      return;
    }
    const list = Array.isArray(answer.value) ? answer.value : [];
    const versions = [
      ...new Set(
        list
          .map((record) => (record as { loader?: { version?: unknown } } | null)?.loader?.version)
          .filter((v): v is string => typeof v === 'string' && v !== ''),
      ),
    ];
    if (versions.length > 0) catalogue.versions[loader] = versions;
  });
  return catalogue;
}

// What a submit sends: the pack file with its digest when one was chosen, else the empty instance
// with its effective loader.
export function submitForm<T>(call: Call, form: FormState, requestId: string, options?: RunOptions): Promise<T> {
  if (form.pack) return importMrpack<T>(call, { path: form.pack.path, name: form.name, expectedHash: form.pack.sha256, requestId }, options);
  const loader = effectiveLoader(form);
  return createInstance<T>(
    call,
    { name: form.name, minecraft: form.minecraft, loader, loaderVersion: loader === 'vanilla' ? null : effectiveLoaderVersion(form), requestId },
    options,
  );
}

export function megabytes(bytes: unknown): string {
  return ((typeof bytes === 'number' && Number.isFinite(bytes) ? bytes : 0) / 1_048_576).toFixed(1);
}
