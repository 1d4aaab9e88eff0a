// The preview and outline switches are view settings: every toggle is stored and saved.
import { uiSettings } from '../stores/app_state';
import { saveUiSettings } from '../stores/settings';

export function toggleSetting(key: 'showPreview' | 'showToc', current: boolean): boolean {
  const next = !current;
  uiSettings.update((s) => ({ ...s, [key]: next }));
  void saveUiSettings();
  return next;
}
