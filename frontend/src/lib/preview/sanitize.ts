// The last step before the preview's HTML enters the page: everything that could run script goes, and
// every image source is turned into an address this page can load.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { pageImageUrl } from '../images/addresses';

let purifier: Purifier | undefined;

// An instance of its own, so the hook touches no other use of the sanitiser.
function previewPurifier(): Purifier {
  if (!purifier) {
    purifier = DOMPurify(window);
    // Before the attribute is checked, so the mapped address is what the sanitiser judges.
    purifier.addHook('uponSanitizeAttribute', (node, data) => {
      if (data.attrName === 'src' && node.nodeName === 'IMG') data.attrValue = pageImageUrl(data.attrValue);
    });
  }
  return purifier;
}

/** The preview's HTML as nodes that are safe to insert into the page. */
export function sanitizePreviewHtml(html: string): DocumentFragment {
  // Only XHTML can fail to parse; an empty preview is the honest result then.
  return previewPurifier().sanitize(html, { RETURN_DOM_FRAGMENT: true }) ?? document.createDocumentFragment();
}
