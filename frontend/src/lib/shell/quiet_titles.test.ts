// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { quietTitlesOutside } from './quiet_titles';

describe('titles while a menu is open', () => {
  it('sets aside the titles met outside the menu and gives them back when it closes', () => {
    document.body.innerHTML =
      '<div id="row" title="row tip"><span id="inner" title="inner tip">x</span></div>' +
      '<div id="menu"><button id="item" title="item tip">y</button></div>';
    const menu = document.getElementById('menu')!;
    const restore = quietTitlesOutside(menu);
    document.getElementById('inner')!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    document.getElementById('item')!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    expect(document.getElementById('inner')!.hasAttribute('title')).toBe(false);
    expect(document.getElementById('row')!.hasAttribute('title')).toBe(false);
    expect(document.getElementById('item')!.getAttribute('title')).toBe('item tip');

    restore();
    expect(document.getElementById('inner')!.getAttribute('title')).toBe('inner tip');
    expect(document.getElementById('row')!.getAttribute('title')).toBe('row tip');
    document.getElementById('inner')!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    expect(document.getElementById('inner')!.getAttribute('title')).toBe('inner tip');
  });
});
