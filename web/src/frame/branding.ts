// The bird logo for a light or a dark background. Only the white drawing ships so far; on a light
// background the style sheet darkens it (class "on-light") until a black drawing is part of the
// branding assets.
export function birdLogo(_light: boolean): string {
  return '/branding/pellix-bird-white.png';
}
