// File-type icons and the extension sets that decide how a file opens.
import { IMAGE_TYPES } from '../bindings/images';
import type { IconName } from '../shell/icon_paths';

/** A drawn shape and its colour: shapes, not font glyphs, so they show whatever fonts the system has. */
export interface FileIcon {
  icon: IconName;
  color: string;
}

function rows(extensions: string[], icon: IconName, color: string): [string, FileIcon][] {
  return extensions.map((ext) => [ext, { icon, color }]);
}

export const fileTypeIcons: Record<string, FileIcon> = Object.fromEntries([
  ...rows(['.md', '.markdown'], 'text', '#519aba'),
  ...rows(['.txt'], 'text', '#cccccc'),
  ...rows(['.json'], 'gear', '#e6b422'),
  ...rows(['.yaml', '.yml'], 'gear', '#cb171e'),
  ...rows(['.toml'], 'gear', '#9c4221'),
  ...rows(['.py'], 'code', '#3572A5'),
  ...rows(['.js'], 'code', '#f1e05a'),
  ...rows(['.ts'], 'code', '#3178c6'),
  ...rows(['.html'], 'code', '#e34c26'),
  ...rows(['.css'], 'code', '#563d7c'),
  ...rows(['.go'], 'code', '#00ADD8'),
  ...rows(['.rs'], 'code', '#dea584'),
  ...rows(['.java'], 'code', '#b07219'),
  ...rows(['.c'], 'code', '#555555'),
  ...rows(['.cpp'], 'code', '#f34b7d'),
  ...rows(['.h'], 'code', '#555555'),
  ...rows(['.sh'], 'code', '#89e051'),
  ...rows(['.bat'], 'code', '#C1F12E'),
  ...rows(['.ps1'], 'code', '#012456'),
  ...rows(['.sql'], 'code', '#e38c00'),
  ...rows(['.csv', '.xlsx', '.xls'], 'text', '#237346'),
  ...rows(['.bib'], 'text', '#8B0000'),
  ...rows(['.tex'], 'text', '#3D6117'),
  ...rows(['.log'], 'text', '#858585'),
  ...rows(['.env'], 'gear', '#ECD53F'),
  ...rows(['.gitignore'], 'gear', '#F05032'),
  ...rows(['.dockerfile'], 'gear', '#0db7ed'),
  ...rows(['.xml'], 'text', '#e44d26'),
  ...rows(['.svg'], 'image', '#FFB13B'),
  ...rows(['.png', '.jpg', '.jpeg', '.gif'], 'image', '#a074c4'),
  ...rows(['.pdf'], 'text', '#ec1c24'),
  ...rows(['.docx', '.doc'], 'text', '#2b579a'),
  ...rows(['.zip', '.7z', '.rar'], 'archive', '#e8a735'),
  // The page's own component files.
  ...rows(['.svelte'], 'code', '#ff3e00'),
]);

const plainFile: FileIcon = { icon: 'file', color: '#cccccc' };

export const textExtensions = new Set([
  '.md',
  '.markdown',
  '.txt',
  '.json',
  '.yaml',
  '.yml',
  '.toml',
  '.py',
  '.js',
  '.ts',
  '.html',
  '.css',
  '.go',
  '.rs',
  '.java',
  '.c',
  '.cpp',
  '.h',
  '.sh',
  '.bat',
  '.ps1',
  '.sql',
  '.csv',
  '.bib',
  '.tex',
  '.log',
  '.env',
  '.gitignore',
  '.xml',
  '.svg',
  '.ini',
  '.cfg',
  '.conf',
  '.properties',
  '.jsx',
  '.tsx',
  '.vue',
  '.scss',
  '.less',
  '.sass',
  '.styl',
  '.pug',
  '.ejs',
  '.hbs',
  '.lua',
  '.rb',
  '.php',
  '.pl',
  '.r',
  '.m',
  '.swift',
  '.kt',
  '.dart',
  '.ex',
  '.exs',
  '.clj',
  '.hs',
  '.elm',
  '.fs',
  '.proto',
  '.graphql',
  '.gql',
  '.makefile',
  '.cmake',
  '.svelte',
  '',
]);

export const imageExtensions = new Set(Object.keys(IMAGE_TYPES));

/** A file named like a known type ("Dockerfile") wins over its extension. */
export function fileIconFor(extension: string, name: string): FileIcon {
  const byName = name ? fileTypeIcons['.' + name.toLowerCase()] : undefined;
  return byName ?? fileTypeIcons[extension] ?? plainFile;
}

/** Folders are one shape, tinted like the explorer's text. */
export const folderIcon: FileIcon = { icon: 'folder', color: '#c09553' };

export function isTextExtension(extension: string): boolean {
  return textExtensions.has(extension);
}
