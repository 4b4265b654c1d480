import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { Mail, Star } from 'lucide-react';
import { AppButton } from './AppButton';
import { EmptyState } from './EmptyState';
import { SearchField } from './SearchField';

afterEach(cleanup);

describe('AppButton', () => {
  it('is a plain button with its label in a span by default', () => {
    render(<AppButton>Save</AppButton>);
    const button = screen.getByRole('button', { name: 'Save' });
    expect(button.getAttribute('type')).toBe('button');
    expect(button.className).toBe('app-button primary-button app-button-medium');
    expect(button.querySelector('.app-button-label')?.textContent).toBe('Save');
    expect(button.hasAttribute('aria-busy')).toBe(false);
    expect((button as HTMLButtonElement).disabled).toBe(false);
  });

  it('while loading is disabled, busy, shows the spinner in place of the left icon and no right icon', () => {
    render(
      <AppButton loading disabled={false} leftIcon={<Mail data-testid="left" />} rightIcon={<Star data-testid="right" />}>
        Send
      </AppButton>,
    );
    const button = screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute('aria-busy')).toBe('true');
    expect(button.className).toContain('app-button-loading');
    const spinner = button.querySelector('.app-button-spinner');
    expect(spinner?.getAttribute('aria-hidden')).toBe('true');
    expect(screen.queryByTestId('left')).toBeNull();
    expect(screen.queryByTestId('right')).toBeNull();
  });

  it('shows both icons around the label when not loading', () => {
    render(
      <AppButton leftIcon={<Mail data-testid="left" />} rightIcon={<Star data-testid="right" />}>
        Send
      </AppButton>,
    );
    const button = screen.getByRole('button', { name: 'Send' });
    const children = Array.from(button.children);
    expect(children[0].getAttribute('data-testid')).toBe('left');
    expect(children[1].className).toBe('app-button-label');
    expect(children[2].getAttribute('data-testid')).toBe('right');
  });

  it('forwards its ref and the properties it does not name', () => {
    const ref = createRef<HTMLButtonElement>();
    const onClick = vi.fn();
    render(
      <AppButton ref={ref} type="submit" title="Go" data-kind="x" onClick={onClick} className="mine">
        Go
      </AppButton>,
    );
    expect(ref.current).toBeInstanceOf(HTMLButtonElement);
    expect(ref.current?.getAttribute('type')).toBe('submit');
    expect(ref.current?.getAttribute('data-kind')).toBe('x');
    expect(ref.current?.className.endsWith(' mine')).toBe(true);
    fireEvent.click(ref.current!);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe('EmptyState', () => {
  it('without icon, description or action renders only the section and the title', () => {
    const { container } = render(<EmptyState title="Nothing here" />);
    const section = container.firstElementChild!;
    expect(section.tagName).toBe('SECTION');
    expect(section.className).toBe('ui-empty-state');
    expect(section.children).toHaveLength(1);
    expect(section.children[0].tagName).toBe('H3');
    expect(section.textContent).toBe('Nothing here');
  });

  it('renders icon, title, description and action in order with a trimmed class', () => {
    const { container } = render(
      <EmptyState
        icon={<Mail />}
        title="No campaigns"
        description="Create one to begin."
        action={<button type="button">Create</button>}
        className="  wide "
      />,
    );
    const section = container.firstElementChild!;
    expect(section.className).toBe('ui-empty-state wide');
    expect(Array.from(section.children).map((child) => child.className || child.tagName)).toEqual([
      'ui-empty-state__icon',
      'H3',
      'P',
      'ui-empty-state__action',
    ]);
  });
});

describe('SearchField', () => {
  it.each<[string, string | undefined, boolean, boolean]>([
    ['empty value with onClear', '', true, false],
    ['value without onClear', 'abc', false, false],
    ['value with onClear', 'abc', true, true],
  ])('%s', (_name, value, withClear, expected) => {
    render(<SearchField value={value} onChange={() => {}} onClear={withClear ? () => {} : undefined} aria-label="Find" />);
    expect(screen.queryByRole('button', { name: 'Clear search' }) !== null).toBe(expected);
  });

  it('calls onClear, forwards the ref and puts classes where they belong', () => {
    const ref = createRef<HTMLInputElement>();
    const onClear = vi.fn();
    const { container } = render(
      <SearchField ref={ref} value="abc" onChange={() => {}} onClear={onClear} className="input-class" containerClassName="outer" aria-label="Find" />,
    );
    const label = container.firstElementChild!;
    expect(label.tagName).toBe('LABEL');
    expect(label.className).toBe('ui-search-field outer');
    expect(ref.current?.className).toBe('input-class');
    expect(ref.current?.type).toBe('search');
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(onClear).toHaveBeenCalledTimes(1);
  });
});
