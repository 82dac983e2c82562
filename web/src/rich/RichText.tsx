// Rich text for the views: the Markdown and HTML renderer arrives as its own chunk on first use.
// Until it has, the place says "Loading"; when the chunk cannot be loaded, it says so instead of
// staying an empty box.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { useTexts } from '../texts/language';

type RendererView = ComponentType<{ source: string; format?: 'markdown' | 'html' }>;

const kTexts = {
  en: { loading: 'Loading', failed: 'This text could not be shown. Restart Pellix to try again.' },
  ru: { loading: 'Загрузка', failed: 'Не удалось показать этот текст. Перезапустите Pellix, чтобы попробовать снова.' },
};

export function RichText({ source, format = 'markdown' }: { source: string; format?: 'markdown' | 'html' }) {
  const texts = useTexts(kTexts);
  const [View, setView] = useState<RendererView | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    import('./Markdown').then(
      (module) => live && setView(() => module.default),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);
  if (View) return <View source={source} format={format} />;
  if (failed)
    return (
      <p class="markdown-failed" role="alert">
        {texts.failed}
      </p>
    );
  return (
    <p class="markdown-loading" role="status" aria-busy="true">
      {texts.loading}
    </p>
  );
}
