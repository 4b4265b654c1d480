import type { ComponentPropsWithRef } from 'react';
import { Search, X } from 'lucide-react';

export interface SearchFieldProps extends ComponentPropsWithRef<'input'> {
  onClear?: () => void;
  containerClassName?: string;
}

// A search box; the ref and every input property go to the input element.
export function SearchField({ value, onClear, className, containerClassName = '', type = 'search', ...rest }: SearchFieldProps) {
  const showClear = typeof value === 'string' && value !== '' && onClear !== undefined;
  return (
    <label className={`ui-search-field ${containerClassName.trim()}`.trim()}>
      <Search size={17} aria-hidden="true" />
      <input {...rest} type={type} value={value} className={className} />
      {showClear ? (
        <button type="button" className="ui-search-field__clear" aria-label="Clear search" onClick={onClear}>
          <X size={15} aria-hidden="true" />
        </button>
      ) : null}
    </label>
  );
}
