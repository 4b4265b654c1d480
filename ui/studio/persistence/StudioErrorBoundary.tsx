import { Component, type ErrorInfo, type ReactNode } from 'react';
import {
  clearDottedStudioKeys,
  clearStudioRenderFailure,
  clearStudioRuntimeDiagnostic,
  markStudioRenderFailure,
  STUDIO_RENDER_FAILURE_LOG,
  writeStudioRuntimeDiagnostic,
} from './runtimeError';

export interface StudioErrorBoundaryProps {
  // Renders the editor; called again (with a new key) after a retry.
  children: (attempt: number) => ReactNode;
}

interface State {
  error: Error | null;
  attempt: number;
}

// Replaces an editor that failed to render with a recovery panel, instead of a blank page.
export class StudioErrorBoundary extends Component<StudioErrorBoundaryProps, State> {
  state: State = { error: null, attempt: 0 };

  constructor(props: StudioErrorBoundaryProps) {
    super(props);
    // A new page starts with an editor that has not failed.
    clearStudioRenderFailure();
  }

  static getDerivedStateFromError(error: unknown): Partial<State> {
    markStudioRenderFailure();
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    writeStudioRuntimeDiagnostic(error);
    console.error(STUDIO_RENDER_FAILURE_LOG, error, info.componentStack);
  }

  private retry = (): void => {
    clearStudioRuntimeDiagnostic();
    clearStudioRenderFailure();
    this.setState((state) => ({ error: null, attempt: state.attempt + 1 }));
  };

  private clearAndRetry = (): void => {
    clearDottedStudioKeys();
    this.retry();
  };

  render(): ReactNode {
    const { error, attempt } = this.state;
    if (!error) return this.props.children(attempt);
    return (
      <div className="studio-crash-panel" role="alert">
        <p className="studio-crash-panel__eyebrow">Studio recovery</p>
        <h2>Studio could not render</h2>
        <p>The editor hit a frontend runtime error. The exact error is shown below instead of leaving you with a blank screen.</p>
        <pre className="studio-crash-panel__error">{error.message}</pre>
        <div className="studio-crash-panel__actions">
          <button type="button" className="studio-primary-button" onClick={this.retry}>
            {' Retry Studio'}
          </button>
          <button type="button" className="studio-secondary-button" onClick={this.clearAndRetry}>
            {' Clear Studio data and retry'}
          </button>
        </div>
      </div>
    );
  }
}
