// The bird logo: the black drawing where the ink around it is dark, the white one elsewhere.
export function birdLogo(darkInk: boolean): string {
  return darkInk ? '/branding/pellix-bird-black.png' : '/branding/pellix-bird-white.png';
}

// The sidebar's ink is the colour fill's own ink when it shows a colour, else the mode's.
export function sidebarInkDark(source: 'picture' | 'theme' | 'color', colourInk: string, light: boolean): boolean {
  return source === 'color' ? colourInk === '#111111' : light;
}
