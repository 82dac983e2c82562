// The bird logo for a light or a dark background. Only one drawing ships so far, and it reads on
// both; a darker drawing for light backgrounds belongs here when the branding assets have one.
export function birdLogo(_light: boolean): string {
  return '/branding/pellix-bird-white.png';
}
