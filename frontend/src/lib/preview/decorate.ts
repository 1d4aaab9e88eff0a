// Frames around the preview's images: a copy and an enlarge button in the corner, selection on click,
// the enlarged view on double-click.

export interface ImageHandlers {
  select(frame: HTMLElement, address: string): void;
  copy(address: string): void;
  enlarge(address: string): void;
}

export const FRAME_CLASS = 'img-frame';
export const SELECTED_CLASS = 'selected';

// Known by identity, so markup in a document that imitates a frame is not taken for one.
const frames = new WeakSet<Element>();
const decorated = new WeakSet<Element>();

export const isFrame = (element: Element | null) => element !== null && frames.has(element);
export const isDecorated = (image: Element) => decorated.has(image);

function actionButton(label: string, run: () => void): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  button.addEventListener('click', (event) => {
    // The preview's own click rules must not see it, and a surrounding link must not be followed.
    event.preventDefault();
    event.stopPropagation();
    run();
  });
  return button;
}

function decorate(image: HTMLImageElement, handlers: ImageHandlers): void {
  const address = () => image.currentSrc || image.src;
  const frame = document.createElement('span');
  frame.className = FRAME_CLASS;
  const actions = document.createElement('span');
  actions.className = 'img-actions';
  actions.append(
    actionButton('复制图片', () => handlers.copy(address())),
    actionButton('放大查看', () => handlers.enlarge(address())),
  );
  frames.add(frame);
  decorated.add(image);
  image.replaceWith(frame);
  frame.append(image, actions);
  image.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    handlers.select(frame, address());
  });
  image.addEventListener('dblclick', (event) => {
    event.preventDefault();
    event.stopPropagation();
    handlers.enlarge(address());
  });
}

/** Frames every image in the container (an element or a fragment not yet shown) that has no frame yet. */
export function decorateImages(container: ParentNode, handlers: ImageHandlers): void {
  for (const image of container.querySelectorAll('img')) {
    if (!decorated.has(image)) decorate(image, handlers);
  }
}

/** Removes the selection outline from every frame in the container. */
export function clearFrameMarks(container: HTMLElement): void {
  for (const frame of container.querySelectorAll(`.${FRAME_CLASS}.${SELECTED_CLASS}`))
    frame.classList.remove(SELECTED_CLASS);
}
