import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { useContactStore } from '../contacts';
import { useAudienceCounts } from './audienceCounts';
import { HomeDashboard } from './HomeDashboard';

function Counts() {
  const { contacts, lists } = useAudienceCounts();
  return <output>{`${contacts} contacts, ${lists} lists`}</output>;
}

beforeAll(() => useContactStore.persist.whenHydrated());
afterEach(() => {
  cleanup();
  act(() => useContactStore.setState({ contacts: [], lists: [] }));
});

describe('audience counts', () => {
  it('follow the contact store as contacts and lists come and go', () => {
    render(<Counts />);
    expect(screen.getByRole('status').textContent).toBe('0 contacts, 0 lists');
    act(() => {
      useContactStore.getState().importContacts([{ email: 'a@example.com' }, { email: 'b@example.com' }, { email: 'bad' }]);
      useContactStore.getState().createList({ name: 'Leads', description: '', color: '' });
    });
    expect(screen.getByRole('status').textContent).toBe('2 contacts, 1 lists');
    act(() => useContactStore.getState().deleteContact(useContactStore.getState().contacts[0].id));
    expect(screen.getByRole('status').textContent).toBe('1 contacts, 1 lists');
    act(() => useContactStore.getState().clearAllContacts());
    expect(screen.getByRole('status').textContent).toBe('0 contacts, 1 lists');
  });

  it('fill the home dashboard\'s contact card', () => {
    render(<HomeDashboard onNavigate={() => undefined} />);
    const card = () => screen.getByRole('heading', { name: 'Total contacts' }).closest('article')!;
    expect(card().textContent).toContain('Create your first contact list');
    act(() => {
      useContactStore.getState().importContacts(Array.from({ length: 1234 }, (_, index) => ({ email: `p${index}@example.com` })));
      useContactStore.getState().createList({ name: 'Leads', description: '', color: '' });
      useContactStore.getState().createList({ name: 'Partners', description: '', color: '' });
    });
    expect(card().textContent).toContain((1234).toLocaleString());
    expect(card().textContent).toContain('2 contact lists');
  });
});
