import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { Button } from './Button';

export interface ErrorBoundaryProps {
  /** The translated message shown in place of the content that failed to draw. */
  readonly message: string;
  readonly actionLabel: string;
  /**
   * The reload: it reads the content's data again and hands a new `reloadToken`, which draws the
   * content afresh. Without it the action draws the content again over the same data.
   */
  readonly onReload?: () => void;
  /** Changes when the content's data was read again: a failed boundary then draws its content again. */
  readonly reloadToken?: number;
  /** A second action beside the reload (a dialog's close). */
  readonly secondary?: { readonly label: string; readonly onPress: () => void };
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

  override componentDidUpdate(previous: ErrorBoundaryProps): void {
    if (this.state.failed && previous.reloadToken !== this.props.reloadToken) {
      this.setState(({ attempt }) => ({ failed: false, attempt: attempt + 1 }));
    }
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
        <div className="screen-error-actions">
          {this.props.secondary ? (
            <Button variant="secondary" onPress={this.props.secondary.onPress}>
              {this.props.secondary.label}
            </Button>
          ) : null}
          <Button variant="secondary" onPress={this.reload}>
            {this.props.actionLabel}
          </Button>
        </div>
      </div>
    );
  }
}
