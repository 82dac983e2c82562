// A player's head from the skin texture: the face with the hat layer over it, or a default head
// when there is no skin or it cannot be loaded. A new source is tried again.
import { useEffect, useState } from 'preact/hooks';

import { assetUrl } from '../bridge/shell';
import { avatarSource } from './accounts_logic';

// The default head, painted in order on an 8 × 8 grid: [colour, column, row, width, height].
const kDefaultHead: readonly [string, number, number, number, number][] = [
  ['#a87855', 0, 0, 8, 8],
  ['#463127', 0, 0, 8, 2],
  ['#463127', 0, 2, 1, 1],
  ['#463127', 7, 2, 1, 1],
  ['#ded6ca', 1, 4, 2, 1],
  ['#ded6ca', 5, 4, 2, 1],
  ['#566098', 2, 4, 1, 1],
  ['#566098', 5, 4, 1, 1],
  ['#8b5742', 3, 5, 2, 1],
  ['#493025', 2, 6, 1, 1],
  ['#493025', 5, 6, 1, 1],
  ['#493025', 2, 7, 4, 1],
];

export function DefaultHead({ size }: { size: number }) {
  return (
    <svg class="avatar-default" width={size} height={size} viewBox="0 0 8 8" shape-rendering="crispEdges" aria-hidden="true">
      {kDefaultHead.map(([fill, x, y, w, h], i) => (
        <rect key={i} x={x} y={y} width={w} height={h} fill={fill} />
      ))}
    </svg>
  );
}

export function Avatar({ avatar, size = 32 }: { avatar: string | null | undefined; size?: number }) {
  const source = avatarSource(avatar, assetUrl);
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [source]);
  if (!source || failed) {
    return (
      <span class="avatar" style={{ width: `${size}px`, height: `${size}px` }} data-avatar="default">
        <DefaultHead size={size} />
      </span>
    );
  }
  // The texture is 64 wide: at eight times the box, one texture pixel is size / 8 pixels.
  const pixel = size / 8;
  const layer = (x: number, y: number, onError?: () => void) => (
    <img
      src={source}
      alt=""
      draggable={false}
      onError={onError}
      style={{ width: `${size * 8}px`, left: `${-x * pixel}px`, top: `${-y * pixel}px` }}
    />
  );
  return (
    <span class="avatar" style={{ width: `${size}px`, height: `${size}px` }} data-avatar="skin">
      {layer(8, 8, () => setFailed(true))}
      {layer(40, 8)}
    </span>
  );
}
