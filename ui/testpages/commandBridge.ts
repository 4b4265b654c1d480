// Test page: the page's own command client (the one every store and service calls), so that tests
// and benchmarks can issue commands as the interface does, gathered with others of the same turn.

import { invoke } from '../platform/bridge';

const api = { invoke };

export type CommandBridgeTestApi = typeof api;

(window as unknown as { velmoraTest: CommandBridgeTestApi }).velmoraTest = api;
