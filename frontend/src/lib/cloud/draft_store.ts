// Drafts of cloud notes in the browser's database, one record per note, kept until the note is saved.
export interface DraftRecord {
  key: string;
  value: string;
  /** The revision of the note the draft's text was based on. */
  revision?: number;
}

function done<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

export class KeyValueStore {
  private readonly opening: Promise<IDBDatabase>;

  constructor(
    readonly dbName: string,
    readonly storeName: string,
  ) {
    this.opening = new Promise((resolve, reject) => {
      if (typeof indexedDB === 'undefined') return reject(new Error('IndexedDB is not available'));
      const request = indexedDB.open(dbName, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(storeName)) {
          request.result.createObjectStore(storeName, { keyPath: 'key' });
        }
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    // A failed open shows in each operation that waits for it, not as an unhandled rejection.
    this.opening.catch(() => {});
  }

  ensureDb(): Promise<IDBDatabase> {
    return this.opening;
  }

  private async objectStore(mode: IDBTransactionMode): Promise<IDBObjectStore> {
    const db = await this.ensureDb();
    return db.transaction(this.storeName, mode).objectStore(this.storeName);
  }

  async putData(record: DraftRecord): Promise<void> {
    await done((await this.objectStore('readwrite')).put(record));
  }

  async getData(key: string): Promise<DraftRecord | undefined> {
    return (await done((await this.objectStore('readonly')).get(key))) as DraftRecord | undefined;
  }

  async deleteData({ key }: { key: string }): Promise<void> {
    await done((await this.objectStore('readwrite')).delete(key));
  }
}

let instance: KeyValueStore | null = null;

/** The one draft store, opened on first use. */
export function draftStore(): KeyValueStore {
  instance ??= new KeyValueStore('penvara_cloud', 'default');
  return instance;
}

export const draftKey = (id: unknown) => `draft_cloud_note_${id}`;
