// Persisting the view settings: five of the six fields go to the settings file.
import { SaveConfig } from '../bindings/filemanager';
import { uiSettings } from './app_state';

export async function saveUiSettings(): Promise<void> {
  const s = uiSettings.get();
  try {
    await SaveConfig(s.fontSize, s.showPreview, s.showToc, s.sidebarWidth, s.docMode);
  } catch {
    // A lost settings save is not worth interrupting the user for.
  }
}
