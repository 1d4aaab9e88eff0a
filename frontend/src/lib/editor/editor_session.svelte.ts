// The shown editor's state and commands: the text last reported, zoom, selection count, busy overlay and
// pane switches. Switching tabs swaps the tab's own editor state into the same view and keeps the one
// it replaces. The components draw it; the text editor edits.
import { onEvent } from '../bridge/transport';
import { exportDocx, exportHtml, notifyConverterStatus } from '../export/export_flow';
import { bibliographyOwner, loadBibReferences } from '../references/bibliography';
import { formatCrossReferences } from '../references/labels';
import { openTabs, p2tServiceState, uiSettings, type TabRecord } from '../stores/app_state';
import { recognizeOrStart } from '../recognition/recognition';
import { refreshServiceStatus } from '../recognition/service_status';
import { markTabSaved, onTabMoved, setTabContent } from '../stores/tabs';
import { toastSuccess } from '../stores/toasts';
import { keepCloudDrafts } from './cloud_drafts';
import { followReveals, revealPending } from './reveal';
import { handlePaste, insertClipboardImage, insertTable, type EditorHost } from './clipboard_flows';
import { toggleSetting } from './pane_settings';
import { saveDocument } from './save_document';
import { cursorMoves, keepEditor, setShownEditor, takeEditor } from './kept_editors';
import type { Text } from '@codemirror/state';
import {
  docCounts,
  newEditorState,
  reportedText,
  selectedCount,
  TextEditor,
  type KeptEditor,
  type TextEditorOwner,
} from './text_editor';
import { convertMathDelimiters, exportBaseName, ZOOM_START } from './text_commands';

export class EditorSession implements EditorHost, TextEditorOwner {
  text = $state('');
  zoom = $state(ZOOM_START);
  selectedCount = $state(0);
  /** The toolbar's counts, taken from the editor at each report rather than from the text. */
  counts = $state({ lines: 0, characters: 0 });
  busy = $state(false);
  recognitionBusy = $state(false);
  showPreview = $state(false);
  showOutline = $state(false);
  /** The preview was switched on here (not found on at build): it renders at once. */
  previewSwitchedOn = $state(false);
  editor: TextEditor | null = null;
  /** The shown tab's path; it follows the tab when its file moves. */
  path: string;
  /** The text last handed to the tab, to tell a real change from one typed and undone. */
  private handedToTab: Text | null = null;
  private stopStatusListener: (() => void) | null = null;
  private stopDrafts: (() => void) | null = null;
  private stopFollowing: (() => void) | null = null;
  private stopReveals: (() => void) | null = null;

  constructor(tab: TabRecord) {
    this.path = tab.path;
    const settings = uiSettings.get();
    this.showPreview = settings.showPreview;
    this.showOutline = settings.showToc;
  }

  tab(): TabRecord | undefined {
    return openTabs.get().find((t) => t.path === this.path);
  }

  /** The tab's kept editor, or a fresh one on its recorded text. */
  private editorFor(tab: TabRecord): KeptEditor {
    return takeEditor(tab.path) ?? { state: newEditorState(tab.content, ZOOM_START), scroll: null, zoom: ZOOM_START };
  }

  /** Takes over what the shown editor holds: its text, zoom and selection. */
  private adopt(shown: KeptEditor): void {
    this.text = reportedText(shown.state);
    this.handedToTab = shown.state.doc;
    this.counts = docCounts(shown.state.doc);
    this.zoom = shown.zoom;
    this.selectedCount = selectedCount(shown.state);
    if (this.tab()?.source === 'cloud') this.stopDrafts = keepCloudDrafts(this.path, () => this.text);
  }

  attach(parent: HTMLElement): void {
    const tab = this.tab();
    if (!tab) return;
    const shown = this.editorFor(tab);
    this.editor = new TextEditor(parent, shown, this);
    this.adopt(shown);
    this.stopStatusListener = onEvent('pandoc-status', notifyConverterStatus);
    this.stopFollowing = onTabMoved((from, to) => {
      if (from === this.path) this.path = to;
    });
    setShownEditor(() => ({ path: this.path, state: this.editor!.view.state }));
    void loadBibReferences(bibliographyOwner(tab));
    refreshServiceStatus();
    this.stopReveals = followReveals(
      () => this.path,
      () => this.editor?.view,
    );
  }

  /** Shows another tab in the same view; the one shown so far is kept for its return. */
  show(tab: TabRecord): void {
    if (!this.editor || tab.path === this.path) return;
    const shown = this.editorFor(tab);
    const left = this.editor.swap(shown, this.zoom);
    this.stopDrafts?.();
    this.stopDrafts = null;
    keepEditor(this.path, left);
    this.path = tab.path;
    this.adopt(shown);
    void loadBibReferences(bibliographyOwner(tab));
    this.editor.view.focus();
    revealPending(this.path, this.editor.view);
  }

  /** The recognition button: recognise the clipboard image, or start the service. */
  async recognizeOrStart(): Promise<void> {
    await recognizeOrStart(
      p2tServiceState.get(),
      (status) => p2tServiceState.set(status),
      (busy) => (this.recognitionBusy = busy),
      (text) => this.insertAtCursor(text),
    );
    await refreshServiceStatus();
  }

  detach(): void {
    this.stopReveals?.();
    this.stopStatusListener?.();
    this.stopStatusListener = null;
    this.stopFollowing?.();
    this.stopFollowing = null;
    this.editor?.flushReport();
    this.stopDrafts?.();
    this.stopDrafts = null;
    setShownEditor(null);
    if (this.editor) keepEditor(this.path, this.editor.keep(this.zoom));
    this.editor?.destroy();
    this.editor = null;
  }

  report(doc: Text): void {
    this.cursorMoved();
    // Equal documents share their unchanged parts, so this compares only what was edited.
    if (this.handedToTab?.eq(doc)) return;
    this.handedToTab = doc;
    this.text = doc.toString();
    this.counts = docCounts(doc);
    setTabContent(this.path, this.text);
  }

  selectionChanged(selectedCount: number): void {
    this.selectedCount = selectedCount;
  }

  cursorMoved(): void {
    cursorMoves.update((n) => n + 1);
  }

  paste(event: ClipboardEvent): boolean {
    return handlePaste(event, this);
  }

  insertAtCursor(text: string): void {
    this.editor?.insertAtCursor(text);
  }

  replaceSelection(text: string): void {
    this.editor?.replaceSelection(text);
  }

  setEditorBusy(busy: boolean): void {
    this.busy = busy;
  }

  setZoom(zoom: number): void {
    this.zoom = zoom;
    this.editor?.setZoom(zoom);
  }

  toggleEmphasis(marker: string): void {
    this.editor?.toggleEmphasis(marker);
  }

  insertTable(): Promise<void> {
    return insertTable(this);
  }

  insertClipboardImage(): Promise<void> {
    return insertClipboardImage(this);
  }

  convertMathDelimiters(): void {
    if (this.editor?.rewrite(convertMathDelimiters)) toastSuccess('数学公式语法已转换');
  }

  formatCrossReferences(): void {
    if (this.editor?.rewrite(formatCrossReferences)) toastSuccess('交叉引用已格式化');
  }

  /** The text and name an export works on: the latest text, the tab's name without its extension. */
  private exportInput(): [string, string] {
    this.editor?.flushReport();
    return [this.text, exportBaseName(this.tab()?.name ?? '')];
  }

  /** The document's path for an export; a cloud note has no folder. */
  private exportPath(): string {
    return this.tab()?.source === 'local' ? this.path : '';
  }

  exportDocx(): Promise<void> {
    return exportDocx(...this.exportInput(), (busy) => this.setEditorBusy(busy), this.exportPath());
  }

  exportHtml(): Promise<void> {
    return exportHtml(...this.exportInput(), (busy) => this.setEditorBusy(busy), this.exportPath());
  }

  /**
   * Saves what the editor shows. A change still waiting for its report is reported first, so a save
   * right after typing writes the last keystrokes too.
   */
  async save(): Promise<void> {
    this.editor?.flushReport();
    const tab = this.tab();
    const replaced = tab ? await saveDocument(tab, this.text) : undefined;
    // The service's text took the place of ours (a cloud conflict): the editor shows it, unmodified.
    if (replaced !== undefined && this.editor?.rewrite(() => replaced)) {
      this.editor.flushReport();
      markTabSaved(this.path);
    }
  }

  togglePreview(): void {
    this.showPreview = toggleSetting('showPreview', this.showPreview);
    this.previewSwitchedOn = this.showPreview;
  }

  toggleOutline(): void {
    this.showOutline = toggleSetting('showToc', this.showOutline);
  }
}
