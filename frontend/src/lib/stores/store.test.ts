import { describe, expect, it } from 'vitest';
import { store } from './store';

describe('store', () => {
  it('calls a new listener at once and after every change, in subscription order', () => {
    const s = store(1);
    const seen: string[] = [];
    s.subscribe((v) => seen.push(`a${v}`));
    s.subscribe((v) => seen.push(`b${v}`));
    s.set(2);
    s.update((v) => v + 1);
    expect(seen).toEqual(['a1', 'b1', 'a2', 'b2', 'a3', 'b3']);
    expect(s.get()).toBe(3);
  });

  it('treats an equal primitive as no change but any record or list as one', () => {
    const text = store('x');
    const list = store<number[]>([]);
    let textCalls = 0;
    let listCalls = 0;
    text.subscribe(() => textCalls++);
    list.subscribe(() => listCalls++);
    text.set('x');
    list.set(list.get());
    list.update((l) => l);
    expect(textCalls).toBe(1);
    expect(listCalls).toBe(3);
    const nan = store(NaN);
    let nanCalls = 0;
    nan.subscribe(() => nanCalls++);
    nan.set(NaN);
    expect(nanCalls).toBe(1);
  });

  it('queues a change made by a listener so every listener sees every value in order', () => {
    const s = store(0);
    const seen: string[] = [];
    s.subscribe((v) => {
      seen.push(`a${v}`);
      if (v === 1) s.set(2);
    });
    s.subscribe((v) => seen.push(`b${v}`));
    s.set(1);
    expect(seen).toEqual(['a0', 'b0', 'a1', 'b1', 'a2', 'b2']);
  });

  it('stops calling a listener once unsubscribed, even during a delivery', () => {
    const s = store(0);
    const seen: string[] = [];
    let stopB = () => {};
    s.subscribe((v) => {
      seen.push(`a${v}`);
      if (v === 1) stopB();
    });
    stopB = s.subscribe((v) => seen.push(`b${v}`));
    s.set(1);
    s.set(2);
    expect(seen).toEqual(['a0', 'b0', 'a1', 'a2']);
  });

  it('keeps delivering, on this store and every other, after a listener throws', () => {
    const s = store(0);
    const seen: string[] = [];
    s.subscribe((v) => {
      if (v === 1) throw new Error('listener failed');
    });
    s.subscribe((v) => seen.push(`s${v}`));
    expect(() => s.set(1)).toThrow('listener failed');
    s.set(2);
    const other = store('a');
    other.subscribe((v) => seen.push(v));
    other.set('b');
    expect(seen).toEqual(['s0', 's1', 's2', 'a', 'b']);
  });
});
