// Drawn icons: the system may lack the fonts that hold symbol and emoji glyphs, so nothing the interface
// needs to show is left to a font. Paths on a 16 px grid, drawn with a stroke.
export const ICON_PATHS = {
  play: 'M5 3.5v9l7-4.5z',
  stop: 'M4.5 4.5h7v7h-7z',
  spinner: 'M8 2a6 6 0 1 1-6 6',
  refresh: 'M13 8a5 5 0 1 1-1.5-3.6M13 2.5v2.5h-2.5',
  close: 'M4 4l8 8M12 4l-8 8',
  folder: 'M1.5 3.5h5l1.5 1.5h6.5v8h-13z',
  file: 'M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3',
  text: 'M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3M5.5 8h5M5.5 10.5h5M5.5 13h3',
  code: 'M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3M6.5 8l-1.5 2 1.5 2M9.5 8l1.5 2-1.5 2',
  image: 'M2 3h12v10H2zM2.5 12l4-4 3 3 2-2 2.5 2.5M10.5 6.2a.7.7 0 1 0 .01 0',
  archive: 'M2.5 4.5h11v9h-11zM1.5 2.5h13v2h-13zM6.5 7.5h3',
  formula: 'M11.5 3h-7l4 5-4 5h7',
  plug: 'M6 1.5v3M10 1.5v3M4 4.5h8v3a4 4 0 0 1-8 0zM8 11.5v3',
  cloud: 'M4.5 12.5h7a3 3 0 0 0 0-6 4.5 4.5 0 0 0-8.6 1.2A2.5 2.5 0 0 0 4.5 12.5z',
  gear: 'M8 5.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5zM8 1v2.5M8 12.5V15M1 8h2.5M12.5 8H15M3 3l1.8 1.8M11.2 11.2L13 13M3 13l1.8-1.8M11.2 4.8L13 3',
  newFile: 'M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3M8 7v5M5.5 9.5h5',
  newFolder: 'M1.5 3.5h5l1.5 1.5h6.5v8h-13zM8 7v5M5.5 9.5h5',
  openFolder: 'M1.5 13V3.5h5l1.5 1.5h5v2M1.5 13l2-5.5h11l-2 5.5z',
  chevron: 'M6 3.5l4.5 4.5-4.5 4.5',
  plus: 'M8 3v10M3 8h10',
  collapse: 'M2.5 2.5h11v11h-11zM5.5 8h5',
  edit: 'M10.5 2.5l3 3-8 8h-3v-3zM9 4l3 3',
  trash: 'M2.5 4h11M6 4V2.5h4V4M4 4l.8 9.5h6.4L12 4M6.5 6.5v5M9.5 6.5v5',
  markdown: 'M1.5 3.5h13v9h-13zM3.5 10V6l2 2.5 2-2.5v4M11 6v4M9.5 8.5L11 10l1.5-1.5',
} as const;
export type IconName = keyof typeof ICON_PATHS;
