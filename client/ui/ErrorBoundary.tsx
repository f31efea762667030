import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { Button } from './Button';

export interface ErrorBoundaryProps {
  /** The translated message shown in place of the content that failed to draw. */
  readonly message: string;
  readonly actionLabel: string;
  /** The reload; without it the action draws the content again. */
  readonly onReload?: () => void;
  readonly className?: string;
  readonly children: ReactNode;
}

interface ErrorBoundaryState {
  readonly failed: boolean;
  readonly attempt: number;
}

/** Keeps a render failure to the content it wraps: a message and a reload instead of a blank window. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<ErrorBoundaryState> {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('a screen failed to draw', error, info.componentStack);
  }

  private readonly reload = (): void => {
    if (this.props.onReload) this.props.onReload();
    else this.setState(({ attempt }) => ({ failed: false, attempt: attempt + 1 }));
  };

  override render(): ReactNode {
    if (!this.state.failed) return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
    const classes = ['screen-error', this.props.className].filter(Boolean).join(' ');
    return (
      <div role="alert" className={classes}>
        <p>{this.props.message}</p>
        <Button variant="secondary" onPress={this.reload}>
          {this.props.actionLabel}
        </Button>
      </div>
    );
  }
}
