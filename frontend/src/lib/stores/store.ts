// The observable store every shared piece of interface state lives in: Svelte's own writable store, with
// get() beside it and two of its gaps closed.
//
// subscribe() calls the listener at once and after every change. Setting a primitive equal to the current
// value is no change; records, lists, sets and maps always count as one. A change made while listeners are
// being notified is queued and delivered to every listener after the current one, so each listener sees
// every value, in the order the changes were made.
//
// The gaps: Svelte still calls a listener that unsubscribed while a delivery was under way, and a listener
// that throws leaves Svelte's queue (shared by all stores) half run, so no store would deliver again. Here
// an unsubscribed listener is skipped, and a listener's error is held until the delivery has finished and
// then thrown from the set() or subscribe() that started it.
import { writable } from 'svelte/store';

export type Listener<T> = (value: T) => void;
export type Unsubscribe = () => void;

export interface Store<T> {
  subscribe(listener: Listener<T>): Unsubscribe;
  set(value: T): void;
  update(fn: (value: T) => T): void;
  get(): T;
}

let depth = 0;
let failure: { error: unknown } | undefined;

/** Runs a delivery; the first listener error in it is thrown once the outermost delivery has finished. */
function delivering(work: () => void): void {
  depth++;
  try {
    work();
  } finally {
    depth--;
  }
  if (depth === 0 && failure) {
    const { error } = failure;
    failure = undefined;
    throw error;
  }
}

export function store<T>(initial: T): Store<T> {
  let current = initial;
  const inner = writable(initial);

  function set(value: T): void {
    current = value;
    delivering(() => inner.set(value));
  }

  return {
    subscribe(fn) {
      let live = true;
      let stop: Unsubscribe = () => {};
      delivering(() => {
        stop = inner.subscribe((value) => {
          if (!live) return;
          try {
            fn(value);
          } catch (error) {
            failure ??= { error };
          }
        });
      });
      return () => {
        live = false;
        stop();
      };
    },
    set,
    update(fn) {
      set(fn(current));
    },
    get() {
      return current;
    },
  };
}
