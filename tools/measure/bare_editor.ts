// The typing anchor: CodeMirror 6 alone in a blank page, with the app's editor set-up or with only the
// packages' own extensions, at the size and zoom the app's editor has.
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { editingExtensions, packageExtensions, zoomTheme } from "../../frontend/src/lib/editor/text_editor";

export interface BareEditor {
  text: string;
  /** 'packages': CodeMirror's own extensions only; 'app': the app's editing extensions. */
  setup: "packages" | "app";
  width: number;
  height: number;
  zoom: number;
}

export function open(options: BareEditor): void {
  const parent = document.createElement("div");
  parent.style.cssText = `width:${options.width}px;height:${options.height}px`;
  document.body.append(parent);
  const extensions = options.setup === "app" ? editingExtensions() : packageExtensions();
  const state = EditorState.create({ doc: options.text, extensions: [extensions, zoomTheme(options.zoom)] });
  new EditorView({ parent, state }).focus();
}
