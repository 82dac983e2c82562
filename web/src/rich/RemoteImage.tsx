// An image from outside the interface: only through the image address policy, lazily and without a
// referrer. A local file the asset protocol fails to show is fetched once into an object URL; after
// that, or for any other failure, a placeholder stands in.
import { useEffect, useRef, useState } from 'preact/hooks';

import { imageAddress, isAssetAddress } from './links';

function Placeholder({ label }: { label: string }) {
  return (
    <svg class="remote-image-placeholder" viewBox="0 0 24 24" width="24" height="24" role="img" aria-label={label} fill="none" stroke="currentColor" stroke-width="1.6">
      <path d="M4 5h16v14H4zM8 15l3-3 3 3 2-2 2 2M9 9.5h.01" />
    </svg>
  );
}

export interface RemoteImageProps {
  src: string | null | undefined;
  alt: string;
  class?: string;
  onUnavailable?: () => void;
}

function RemoteImageFor({ address, alt, class: extra, onUnavailable }: Omit<RemoteImageProps, 'src'> & { address: string | null }) {
  const [loaded, setLoaded] = useState(false);
  const [unavailable, setUnavailable] = useState(address === null);
  const [local, setLocal] = useState<string | null>(null);
  const retried = useRef(false);
  const controller = useRef<AbortController | null>(null);
  const latest = useRef(onUnavailable);
  latest.current = onUnavailable;

  useEffect(() => {
    if (address === null) latest.current?.();
    return () => {
      controller.current?.abort();
    };
  }, []);
  useEffect(() => () => {
    if (local) URL.revokeObjectURL(local);
  }, [local]);

  const giveUp = () => {
    setUnavailable(true);
    latest.current?.();
  };
  const fallback = async () => {
    if (address === null || !isAssetAddress(address) || retried.current) return giveUp();
    retried.current = true;
    controller.current = new AbortController();
    try {
      const response = await fetch(address, { signal: controller.current.signal });
      if (!response.ok) throw new Error('Cannot load local image');
      setLocal(URL.createObjectURL(await response.blob()));
    } catch (error) {
      if ((error as { name?: string })?.name !== 'AbortError') giveUp();
    }
  };

  return (
    <span class={`remote-image${extra ? ' ' + extra : ''}${loaded || unavailable ? ' ready' : ''}`}>
      {address !== null && !unavailable ? (
        <img
          src={local ?? address}
          alt={alt}
          loading="lazy"
          referrerpolicy="no-referrer"
          draggable={false}
          ref={(img) => {
            // An image the browser already finished without pixels failed before we listened.
            if (img && img.complete && img.naturalWidth === 0 && img.getAttribute('src') && !retried.current && !loaded) void fallback();
          }}
          onLoad={() => setLoaded(true)}
          onError={() => void fallback()}
        />
      ) : (
        <Placeholder label={alt} />
      )}
    </span>
  );
}

export function RemoteImage(props: RemoteImageProps) {
  const address = imageAddress(props.src);
  // Another address is another image: nothing of the old one's state carries over.
  return <RemoteImageFor key={address ?? ''} address={address} alt={props.alt} class={props.class} onUnavailable={props.onUnavailable} />;
}
