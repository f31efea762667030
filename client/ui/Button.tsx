import { Button as AriaButton, type ButtonProps as AriaButtonProps } from 'react-aria-components';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger' | 'text' | 'chip';

export interface ButtonProps extends Omit<AriaButtonProps, 'className'> {
  variant?: ButtonVariant;
  className?: string;
}

/** The shared button: `btn` plus one variant class (`btn-primary`, `btn-text`, ...). */
export function Button({ variant, className, ...rest }: ButtonProps) {
  const classes = variant === 'chip' ? ['btn-chip'] : ['btn', variant ? `btn-${variant}` : null];
  if (className) classes.push(className);
  return <AriaButton {...rest} className={classes.filter(Boolean).join(' ')} />;
}
