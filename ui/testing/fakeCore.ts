// Test support: stands in for the core's command handler in the window, records every call and
// answers through the test's function (a thrown value becomes the rejection).

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type CoreAnswer = (cmd: string, args: Record<string, unknown>) => unknown;

export function installFakeCore(answer: CoreAnswer): RecordedCall[] {
  const calls: RecordedCall[] = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        async postMessage(message: unknown) {
          const { cmd, args } = message as RecordedCall;
          // A snapshot that keeps keys whose value is undefined, so tests can see them.
          calls.push({ cmd, args: structuredClone(args) });
          return answer(cmd, args);
        },
      },
    },
  };
  return calls;
}

export function removeFakeCore(): void {
  delete window.webkit;
}
