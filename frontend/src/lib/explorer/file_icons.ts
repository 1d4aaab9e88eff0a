// File-type icons and the extension sets that decide how a file opens.

export interface FileIcon {
  icon: string;
  color: string;
}

function rows(extensions: string[], icon: string, color: string): [string, FileIcon][] {
  return extensions.map((ext) => [ext, { icon, color }]);
}

export const fileTypeIcons: Record<string, FileIcon> = Object.fromEntries([
  ...rows(['.md', '.markdown'], '📝', '#519aba'),
  ...rows(['.txt'], '📄', '#cccccc'),
  ...rows(['.json'], '⚙️', '#e6b422'),
  ...rows(['.yaml', '.yml'], '⚙️', '#cb171e'),
  ...rows(['.toml'], '⚙️', '#9c4221'),
  ...rows(['.py'], '🐍', '#3572A5'),
  ...rows(['.js'], 'JS', '#f1e05a'),
  ...rows(['.ts'], 'TS', '#3178c6'),
  ...rows(['.html'], '🌐', '#e34c26'),
  ...rows(['.css'], '🎨', '#563d7c'),
  ...rows(['.go'], 'Go', '#00ADD8'),
  ...rows(['.rs'], '🦀', '#dea584'),
  ...rows(['.java'], '☕', '#b07219'),
  ...rows(['.c'], 'C', '#555555'),
  ...rows(['.cpp'], 'C+', '#f34b7d'),
  ...rows(['.h'], 'H', '#555555'),
  ...rows(['.sh'], '$_', '#89e051'),
  ...rows(['.bat'], '$_', '#C1F12E'),
  ...rows(['.ps1'], 'PS', '#012456'),
  ...rows(['.sql'], 'DB', '#e38c00'),
  ...rows(['.csv', '.xlsx', '.xls'], '📊', '#237346'),
  ...rows(['.bib'], '📚', '#8B0000'),
  ...rows(['.tex'], '📐', '#3D6117'),
  ...rows(['.log'], '📋', '#858585'),
  ...rows(['.env'], '🔒', '#ECD53F'),
  ...rows(['.gitignore'], '🔧', '#F05032'),
  ...rows(['.dockerfile'], '🐳', '#0db7ed'),
  ...rows(['.xml'], '📋', '#e44d26'),
  ...rows(['.svg'], '🖼', '#FFB13B'),
  ...rows(['.png', '.jpg', '.jpeg', '.gif'], '🖼', '#a074c4'),
  ...rows(['.pdf'], '📕', '#ec1c24'),
  ...rows(['.docx', '.doc'], '📘', '#2b579a'),
  ...rows(['.zip', '.7z', '.rar'], '📦', '#e8a735'),
  // The page's own component files.
  ...rows(['.svelte'], '🔥', '#ff3e00'),
]);

const plainFile: FileIcon = { icon: '📄', color: '#cccccc' };

const folderIcons: Record<string, string> = {
  src: '📂',
  lib: '📚',
  test: '🧪',
  tests: '🧪',
  docs: '📖',
  build: '🔨',
  dist: '📦',
  assets: '🎨',
  images: '🖼',
  config: '⚙️',
  scripts: '📜',
  node_modules: '📦',
  '.git': '🔧',
};

export const textExtensions = new Set([
  '.md', '.markdown', '.txt', '.json', '.yaml', '.yml', '.toml', '.py', '.js', '.ts', '.html', '.css', '.go',
  '.rs', '.java', '.c', '.cpp', '.h', '.sh', '.bat', '.ps1', '.sql', '.csv', '.bib', '.tex', '.log', '.env',
  '.gitignore', '.xml', '.svg', '.ini', '.cfg', '.conf', '.properties', '.jsx', '.tsx', '.vue', '.scss', '.less',
  '.sass', '.styl', '.pug', '.ejs', '.hbs', '.lua', '.rb', '.php', '.pl', '.r', '.m', '.swift', '.kt', '.dart',
  '.ex', '.exs', '.clj', '.hs', '.elm', '.fs', '.proto', '.graphql', '.gql', '.makefile', '.cmake', '.svelte', '',
]);

export const imageExtensions = new Set(['.png', '.jpg', '.jpeg', '.gif', '.svg', '.webp', '.bmp', '.ico']);

/** A file named like a known type ("Dockerfile") wins over its extension. */
export function fileIconFor(extension: string, name: string): FileIcon {
  const byName = name ? fileTypeIcons['.' + name.toLowerCase()] : undefined;
  return byName ?? fileTypeIcons[extension] ?? plainFile;
}

export function folderIconFor(name: string): string {
  return folderIcons[name.toLowerCase()] ?? '📁';
}

export function isTextExtension(extension: string): boolean {
  return textExtensions.has(extension);
}
