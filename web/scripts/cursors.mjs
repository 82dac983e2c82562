// Draws the interface's cursor set: 32 x 32 cursors, light shapes with a dark outline and a soft
// shadow, each written as a .cur file (a 32-bit bitmap with its hotspot). Every shape is a union of
// distance fields, rendered with 4 x 4 supersampling, so the same script always writes the same bytes.

const SIZE = 32;

// Distance fields; negative inside.
const segment = (ax, ay, bx, by, r) => (x, y) => {
  const px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const h = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy || 1)));
  return Math.hypot(px - dx * h, py - dy * h) - r;
};
const circle = (cx, cy, r) => (x, y) => Math.hypot(x - cx, y - cy) - r;
const ring = (cx, cy, r, w) => (x, y) => Math.abs(Math.hypot(x - cx, y - cy) - r) - w;
const polygon = (points) => (x, y) => {
  let d = Infinity;
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    const ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
    const h = Math.max(0, Math.min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey)));
    d = Math.min(d, Math.hypot(wx - ex * h, wy - ey * h));
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? -d : d;
};
const union = (...fields) => (x, y) => Math.min(...fields.map((f) => f(x, y)));
const subtract = (a, b) => (x, y) => Math.max(a(x, y), -b(x, y));
const polyline = (points, r) => union(...points.slice(1).map((p, i) => segment(points[i][0], points[i][1], p[0], p[1], r)));
const arc = (cx, cy, r, from, to, w, steps = 14) =>
  polyline(Array.from({ length: steps + 1 }, (_, i) => {
    const t = from + ((to - from) * i) / steps;
    return [cx + r * Math.cos(t), cy + r * Math.sin(t)];
  }), w);

// The arrow with its tip at (x, y), about 17 pixels tall.
const arrowAt = (x, y, scale = 1) =>
  polygon([[0, 0], [0, 16], [4, 12.3], [6.8, 18.4], [9.4, 17.2], [6.7, 11.3], [11.6, 11.3]].map(([px, py]) => [x + px * scale, y + py * scale]));

// A double-headed arrow along the angle through the centre.
function doubleArrow(angle) {
  const c = Math.cos(angle), s = Math.sin(angle);
  const at = (u, v) => [16 + u * c - v * s, 16 + u * s + v * c];
  return union(
    polygon([at(-12, 0), at(-6.5, -5.5), at(-6.5, 5.5)]),
    polygon([at(12, 0), at(6.5, -5.5), at(6.5, 5.5)]),
    segment(...at(-7, 0), ...at(7, 0), 1.5),
  );
}

const move = union(doubleArrow(0), doubleArrow(Math.PI / 2));

// Shapes in the light colour; accent pieces (the busy ring, the "no" sign) in their own colour.
export const cursors = {
  pointer: { hotspot: [5, 10], shape: arrowAt(5, 10) },
  link: {
    hotspot: [11, 7],
    shape: union(
      segment(11, 8, 11, 18, 2.1),
      segment(14.6, 15, 14.6, 19.5, 2),
      segment(18.1, 16, 18.1, 20.5, 2),
      segment(21.5, 17.2, 21.5, 21.5, 1.9),
      polygon([[8.6, 19], [23.4, 19.5], [22.5, 25.5], [19, 28.5], [13, 28.5], [9.5, 25], [6.2, 20.6], [7.2, 18.5]]),
    ),
  },
  beam: {
    hotspot: [16, 15],
    shape: union(segment(16, 7.5, 16, 23.5, 1.05), segment(12.5, 6.5, 19.5, 6.5, 1.05), segment(12.5, 24.5, 19.5, 24.5, 1.05)),
  },
  'working-static': { hotspot: [4, 12], shape: arrowAt(4, 12, 0.9), accent: ring(22.5, 23, 4.6, 1.5) },
  'busy-static': { hotspot: [16, 16], shape: ring(16, 16, 8.5, 2.4), accent: arc(16, 16, 8.5, -Math.PI / 2, Math.PI * 0.35, 1.5) },
  move: { hotspot: [16, 16], shape: move },
  unavailable: {
    hotspot: [15, 15],
    shape: ring(15, 15, 9, 2.4),
    accent: union(ring(15, 15, 9, 1.5), segment(8.8, 21.2, 21.2, 8.8, 1.5)),
  },
  help: {
    hotspot: [5, 10],
    shape: union(arrowAt(5, 10), arc(22.5, 12.5, 3.6, Math.PI * 1.05, Math.PI * 2.45, 1.45), segment(23.3, 15.8, 23, 17.8, 1.45), circle(23, 22, 1.6)),
  },
  precision: {
    hotspot: [16, 16],
    shape: union(segment(16, 4, 16, 12.5, 1), segment(16, 19.5, 16, 28, 1), segment(4, 16, 12.5, 16, 1), segment(19.5, 16, 28, 16, 1), circle(16, 16, 1.2)),
  },
  horz: { hotspot: [16, 16], shape: doubleArrow(0) },
  vert: { hotspot: [16, 16], shape: doubleArrow(Math.PI / 2) },
  dgn1: { hotspot: [16, 16], shape: doubleArrow(Math.PI / 4) },
  dgn2: { hotspot: [16, 16], shape: doubleArrow(-Math.PI / 4) },
  alternate: {
    hotspot: [16, 4],
    shape: union(polygon([[16, 4], [24, 13], [19, 13], [19, 26], [13, 26], [13, 13], [8, 13]])),
  },
  handwriting: {
    hotspot: [7, 9],
    shape: union(polygon([[7, 9], [12.5, 10.5], [24.5, 22.5], [21.5, 25.5], [9.5, 13.5]]), segment(22.5, 27.5, 27, 27.5, 1)),
  },
  person: {
    hotspot: [9, 8],
    shape: union(arrowAt(9, 8, 0.8), circle(23, 17.5, 3), subtract(circle(23, 28.5, 6.2), polygon([[14, 28.6], [32, 28.6], [32, 32], [14, 32]]))),
  },
  pin: {
    hotspot: [9, 8],
    shape: union(arrowAt(9, 8, 0.8), subtract(union(circle(23.5, 18.5, 4.8), polygon([[19.2, 20.5], [27.8, 20.5], [23.5, 28.5]])), circle(23.5, 18.5, 1.8))),
  },
};

const light = [250, 251, 250];
const dark = [20, 23, 22];
const accentColour = [116, 214, 172];
const danger = [226, 84, 92];

function cover(field, x, y, edge) {
  const d = field(x, y);
  return Math.max(0, Math.min(1, 0.5 - (d - edge)));
}

// RGBA pixels, top row first.
export function drawCursor(name) {
  const spec = cursors[name];
  const out = new Uint8Array(SIZE * SIZE * 4);
  const tone = name === 'unavailable' ? danger : accentColour;
  const n = 4;
  for (let py = 0; py < SIZE; py++) {
    for (let px = 0; px < SIZE; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const x = px + (sx + 0.5) / n;
          const y = py + (sy + 0.5) / n;
          // Back to front: shadow, outline, fill, accent.
          const layers = [
            [dark, 0.28 * cover(spec.shape, x - 0.8, y - 1.2, 2.2)],
            [dark, cover(spec.shape, x, y, 1.3)],
            [light, cover(spec.shape, x, y, 0)],
          ];
          if (spec.accent) layers.push([dark, cover(spec.accent, x, y, 0.9)], [tone, cover(spec.accent, x, y, 0)]);
          let cr = 0, cg = 0, cb = 0, ca = 0;
          for (const [colour, alpha] of layers) {
            cr = colour[0] * alpha + cr * (1 - alpha);
            cg = colour[1] * alpha + cg * (1 - alpha);
            cb = colour[2] * alpha + cb * (1 - alpha);
            ca = alpha + ca * (1 - alpha);
          }
          r += cr; g += cg; b += cb; a += ca;
        }
      }
      const k = n * n;
      const i = (py * SIZE + px) * 4;
      const alpha = a / k;
      out[i] = alpha > 0 ? Math.round(r / k / alpha) : 0;
      out[i + 1] = alpha > 0 ? Math.round(g / k / alpha) : 0;
      out[i + 2] = alpha > 0 ? Math.round(b / k / alpha) : 0;
      out[i + 3] = Math.round(alpha * 255);
    }
  }
  return out;
}

// A .cur file with one 32-bit image: the icon directory with the hotspot, then a bitmap (bottom-up
// BGRA rows followed by an all-clear AND mask, as the format wants).
export function encodeCur(rgba, [hotX, hotY]) {
  const maskStride = Math.ceil(SIZE / 32) * 4;
  const bitmapSize = 40 + SIZE * SIZE * 4 + maskStride * SIZE;
  const out = Buffer.alloc(6 + 16 + bitmapSize);
  out.writeUInt16LE(0, 0);
  out.writeUInt16LE(2, 2);
  out.writeUInt16LE(1, 4);
  out.writeUInt8(SIZE, 6);
  out.writeUInt8(SIZE, 7);
  out.writeUInt16LE(hotX, 10);
  out.writeUInt16LE(hotY, 12);
  out.writeUInt32LE(bitmapSize, 14);
  out.writeUInt32LE(22, 18);
  let at = 22;
  out.writeUInt32LE(40, at);
  out.writeInt32LE(SIZE, at + 4);
  out.writeInt32LE(SIZE * 2, at + 8);
  out.writeUInt16LE(1, at + 12);
  out.writeUInt16LE(32, at + 14);
  out.writeUInt32LE(SIZE * SIZE * 4 + maskStride * SIZE, at + 20);
  at += 40;
  for (let y = SIZE - 1; y >= 0; y--) {
    for (let x = 0; x < SIZE; x++) {
      const i = (y * SIZE + x) * 4;
      out[at++] = rgba[i + 2];
      out[at++] = rgba[i + 1];
      out[at++] = rgba[i];
      out[at++] = rgba[i + 3];
    }
  }
  return out;
}

export function cursorFiles() {
  return Object.keys(cursors).map((name) => ({
    fileName: `cursors/compact/${name}.cur`,
    source: encodeCur(drawCursor(name), cursors[name].hotspot),
  }));
}
