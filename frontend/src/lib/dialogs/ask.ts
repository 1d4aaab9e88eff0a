// The questions actions ask the user; the page's own prompt and confirm unless a test replaces them.
export const ask = {
  prompt: (message: string, initial = ''): string | null => window.prompt(message, initial),
  confirm: (message: string): boolean => window.confirm(message),
};
