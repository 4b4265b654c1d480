// Tests run in jsdom, which has no IndexedDB: give every test file an in-memory one.
import 'fake-indexeddb/auto';
