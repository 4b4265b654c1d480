import type { InputHTMLAttributes } from 'react';

export interface ColorSwatchInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'value'> {
  // The colour the field holds, as stored (it may be a value the picker cannot take).
  value: string;
  // What the picker itself is given: a #rrggbb value.
  pickerValue?: string;
  // Beside the picker, the value as text (off where a text field beside it already shows it).
  showValue?: boolean;
}

// A colour picker that shows its colour. Some web views (WebKitGTK's) paint <input type=color>
// as an empty box, so a swatch of the value is drawn inside it, and the value is written beside
// it. Both are hidden from assistive technology: the picker keeps its own name and value.
export function ColorSwatchInput({ value, pickerValue, showValue = true, className, ...input }: ColorSwatchInputProps) {
  return (
    <span className={['ui-color-input', className].filter(Boolean).join(' ')}>
      <span className="ui-color-input__well">
        <input {...input} type="color" value={pickerValue ?? value} />
        <span className="ui-color-input__swatch" data-testid="color-swatch" style={{ background: value }} aria-hidden="true" />
      </span>
      {showValue ? (
        <code className="ui-color-input__value" aria-hidden="true">
          {value}
        </code>
      ) : null}
    </span>
  );
}
