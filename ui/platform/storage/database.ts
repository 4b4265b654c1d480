// The interface layer's one IndexedDB database. The page keeps one open connection to it for its
// whole life and runs each operation as one transaction on it; the connection is let go, and the
// next operation opens a new one, when it closes, when another connection asks for a version
// change (or a deletion), or when a transaction cannot be started on it.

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

// Opens the database (creating its object store on first use); rejects with the platform's own
// failure, whatever it is (undefined when there is no IndexedDB), for the caller to word.
function openDatabase(name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined') {
      reject(undefined);
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(name, PERSISTENT_DATABASE_VERSION);
    } catch (error) {
      reject(error);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(PERSISTED_STATE_STORE)) db.createObjectStore(PERSISTED_STATE_STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// A connection of the caller's own, which it closes itself.
export function openPersistentDatabase(openFailureText: string, name: string = PERSISTENT_DATABASE_NAME): Promise<IDBDatabase> {
  return openDatabase(name).then(
    (db) => {
      db.onversionchange = () => db.close();
      return db;
    },
    (error: unknown) => {
      throw failure(error, openFailureText);
    },
  );
}

// The page's open connection to each database, with the factory it came from (tests replace the
// factory between tests).
interface KeptConnection {
  factory: IDBFactory;
  db: Promise<IDBDatabase>;
}
const keptConnections = new Map<string, KeptConnection>();

function letGo(name: string, kept: KeptConnection | undefined): void {
  if (kept && keptConnections.get(name) === kept) keptConnections.delete(name);
}

// The page's open connection to `name`, opened when there is none. Rejects as `openDatabase`.
function keptConnection(name: string): Promise<IDBDatabase> {
  if (typeof indexedDB === 'undefined') return openDatabase(name);
  const factory = indexedDB;
  const known = keptConnections.get(name);
  if (known && known.factory === factory) return known.db;
  const kept: KeptConnection = { factory, db: openDatabase(name) };
  keptConnections.set(name, kept);
  kept.db.then(
    (db) => {
      // Another connection that wants to change or delete the database is not held up.
      db.onversionchange = () => {
        letGo(name, kept);
        db.close();
      };
      // Closed by the platform (the database was deleted, or the disk failed).
      db.onclose = () => letGo(name, kept);
    },
    () => letGo(name, kept),
  );
  return kept.db;
}

// A transaction on the kept connection. A connection that can no longer start one (it is closing)
// is let go and a new one is opened, once.
async function startTransaction(name: string, mode: IDBTransactionMode, texts: TransactionTexts): Promise<IDBTransaction> {
  for (let attempt = 1; ; attempt += 1) {
    let db: IDBDatabase;
    try {
      db = await keptConnection(name);
    } catch (error) {
      throw failure(error, texts.open);
    }
    try {
      return db.transaction(PERSISTED_STATE_STORE, mode);
    } catch (error) {
      letGo(name, keptConnections.get(name));
      const closing = error instanceof Error && error.name === 'InvalidStateError';
      if (!closing || attempt >= 2) throw failure(error, texts.failed);
    }
  }
}

export interface TransactionTexts {
  open: string;
  failed: string;
}

// Runs `body` in one transaction on the object store. `body` issues its requests and returns a
// function that reads the outcome; the promise settles once the transaction has completed (or
// failed, with the platform's error or `texts.failed`).
// `database` names another database of the same shape (benchmarks keep their data apart in one).
export async function runTransaction<T>(
  mode: IDBTransactionMode,
  texts: TransactionTexts,
  body: (store: IDBObjectStore) => () => T,
  database: string = PERSISTENT_DATABASE_NAME,
): Promise<T> {
  const transaction = await startTransaction(database, mode, texts);
  return new Promise<T>((resolve, reject) => {
    let outcome: (() => T) | undefined;
    let bodyError: unknown;
    transaction.oncomplete = () => {
      try {
        resolve(outcome ? outcome() : (undefined as T));
      } catch (error) {
        reject(failure(error, texts.failed));
      }
    };
    transaction.onabort = () => reject(failure(bodyError ?? transaction.error, texts.failed));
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
