import type { ReactNode } from 'react';

// Wraps the application frame. It shows its content as it is; the mandatory-release policy
// checks and their dialog live here once they are built.
export function MandatoryUpdateGate({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
