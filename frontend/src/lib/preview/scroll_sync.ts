// Stand-in until the preview's scroll synchronisation arrives.
export function attachScrollSync(_editorScroller: HTMLElement, _preview: () => HTMLElement | null): () => void {
  return () => {};
}
