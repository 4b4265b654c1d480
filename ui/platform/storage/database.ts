// The interface layer's one IndexedDB database. Every operation opens it, runs one transaction
// and closes it once the transaction has completed.

export const PERSISTENT_DATABASE_NAME = 'velmora-persistent-storage';
export const PERSISTENT_DATABASE_VERSION = 1;
export const PERSISTED_STATE_STORE = 'persisted-state';

export function failure(cause: unknown, fallbackText: string): Error {
  if (cause instanceof Error) return cause;
  if (cause && typeof cause === 'object' && 'message' in cause && typeof (cause as { message: unknown }).message === 'string') {
    const message = (cause as { message: string }).message;
    if (message) return new Error(message);
  }
  return new Error(fallbackText);
}

export function openPersistentDatabase(openFailureText: string, name: string = PERSISTENT_DATABASE_NAME): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      if (typeof indexedDB === 'undefined') throw new Error(openFailureText);
      request = indexedDB.open(name, PERSISTENT_DATABASE_VERSION);
    } catch (error) {
      reject(failure(error, openFailureText));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(PERSISTED_STATE_STORE)) db.createObjectStore(PERSISTED_STATE_STORE);
    };
    request.onsuccess = () => {
      const db = request.result;
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(failure(request.error, openFailureText));
  });
}

export interface TransactionTexts {
  open: string;
  failed: string;
}

// Runs `body` in one transaction on the object store. `body` issues its requests and returns a
// function that reads the outcome; the promise settles once the transaction has completed (or
// failed, with the platform's error or `texts.failed`). The database is closed either way.
// `database` names another database of the same shape (benchmarks keep their data apart in one).
export async function runTransaction<T>(
  mode: IDBTransactionMode,
  texts: TransactionTexts,
  body: (store: IDBObjectStore) => () => T,
  database: string = PERSISTENT_DATABASE_NAME,
): Promise<T> {
  const db = await openPersistentDatabase(texts.open, database);
  return new Promise<T>((resolve, reject) => {
    let outcome: (() => T) | undefined;
    let bodyError: unknown;
    let transaction: IDBTransaction;
    try {
      transaction = db.transaction(PERSISTED_STATE_STORE, mode);
    } catch (error) {
      db.close();
      reject(failure(error, texts.failed));
      return;
    }
    transaction.oncomplete = () => {
      db.close();
      try {
        resolve(outcome ? outcome() : (undefined as T));
      } catch (error) {
        reject(failure(error, texts.failed));
      }
    };
    const fail = () => {
      db.close();
      reject(failure(bodyError ?? transaction.error, texts.failed));
    };
    transaction.onabort = fail;
    try {
      outcome = body(transaction.objectStore(PERSISTED_STATE_STORE));
    } catch (error) {
      bodyError = error;
      try {
        transaction.abort();
      } catch {
        // already finished
      }
    }
  });
}

// A stored value that is not a string reads as absent.
export function asText(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}
