// The observable store every shared piece of interface state lives in.
//
// subscribe() calls the listener at once and after every change. Setting a primitive equal to the current
// value is no change; records, lists, sets and maps always count as one. A change made while listeners are
// being notified is queued and delivered to every listener after the current one, so each listener sees
// every value, in the order the changes were made.

export type Listener<T> = (value: T) => void;
export type Unsubscribe = () => void;

export interface Store<T> {
  subscribe(listener: Listener<T>): Unsubscribe;
  set(value: T): void;
  update(fn: (value: T) => T): void;
  get(): T;
}

function isPrimitive(value: unknown): boolean {
  return value === null || (typeof value !== 'object' && typeof value !== 'function');
}

export function store<T>(initial: T): Store<T> {
  let current = initial;
  const listeners: { fn: Listener<T> }[] = [];
  const queue: T[] = [];
  let delivering = false;

  function deliver(): void {
    delivering = true;
    try {
      while (queue.length > 0) {
        const value = queue.shift() as T;
        for (const entry of listeners.slice()) {
          if (listeners.includes(entry)) entry.fn(value);
        }
      }
    } finally {
      delivering = false;
    }
  }

  function set(value: T): void {
    if (isPrimitive(value) && Object.is(value, current)) return;
    current = value;
    queue.push(value);
    if (!delivering) deliver();
  }

  return {
    subscribe(fn) {
      const entry = { fn };
      listeners.push(entry);
      fn(current);
      return () => {
        const at = listeners.indexOf(entry);
        if (at >= 0) listeners.splice(at, 1);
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
