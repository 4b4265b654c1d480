import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Component, type ReactNode } from 'react';
import { navigationItem } from './navigation';
import { onDemand, PageOutlet, type OnDemandPage } from './pages';

const contacts = navigationItem('contacts');

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Rendered inside an awaited act, so that React follows the page's load.
async function renderAsync(ui: ReactNode) {
  let result!: ReturnType<typeof render>;
  await act(async () => {
    result = render(ui);
  });
  return result;
}

function ContactsStandIn() {
  return <h2>Contacts page</h2>;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('pages loaded on first opening', () => {
  it('show a loading state until the page is loaded, then the page; the code is fetched once', async () => {
    const { pageComponents } = await import('./pages');
    const saved = pageComponents.contacts;
    const load = deferred<typeof ContactsStandIn>();
    const loader = vi.fn(() => load.promise);
    pageComponents.contacts = onDemand(loader);
    try {
      const { unmount } = await renderAsync(<PageOutlet item={contacts} onNavigate={() => {}} />);
      expect(screen.getByRole('status').textContent).toBe('Loading Contacts…');
      await act(async () => load.resolve(ContactsStandIn));
      expect(await screen.findByRole('heading', { name: 'Contacts page' })).toBeTruthy();
      expect(screen.queryByRole('status')).toBeNull();
      unmount();
      render(<PageOutlet item={contacts} onNavigate={() => {}} />);
      expect(screen.getByRole('heading', { name: 'Contacts page' })).toBeTruthy();
      expect(loader).toHaveBeenCalledTimes(1);
    } finally {
      pageComponents.contacts = saved;
    }
  });

  it('a page that could not be loaded says so, and "Try again" loads it again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { pageComponents } = await import('./pages');
    const saved = pageComponents.contacts;
    const attempts = [deferred<typeof ContactsStandIn>(), deferred<typeof ContactsStandIn>()];
    let calls = 0;
    pageComponents.contacts = onDemand(() => attempts[calls++].promise);
    try {
      await renderAsync(<PageOutlet item={contacts} onNavigate={() => {}} />);
      await act(async () => attempts[0].reject(new TypeError('Importing a module script failed.')));
      const alert = await screen.findByRole('alert');
      expect(alert.querySelector('h3')?.textContent).toBe('The Contacts page could not be loaded.');
      expect(alert.querySelector('p')?.textContent).toBe('Velmora could not open this page: Importing a module script failed.');
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
      expect(screen.getByRole('status').textContent).toBe('Loading Contacts…');
      await act(async () => attempts[1].resolve(ContactsStandIn));
      expect(await screen.findByRole('heading', { name: 'Contacts page' })).toBeTruthy();
      expect(screen.queryByRole('alert')).toBeNull();
      expect(calls).toBe(2);
    } finally {
      pageComponents.contacts = saved;
    }
  });

  it('an error of the page itself is not taken for a failed load', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { pageComponents } = await import('./pages');
    const saved = pageComponents.contacts;
    function Broken(): ReactNode {
      throw new Error('page fault');
    }
    class Outer extends Component<{ children: ReactNode }, { error: string | null }> {
      state = { error: null as string | null };
      static getDerivedStateFromError(error: unknown) {
        return { error: String(error) };
      }
      render() {
        return this.state.error ? <p>outer caught {this.state.error}</p> : this.props.children;
      }
    }
    pageComponents.contacts = onDemand(async () => Broken);
    try {
      await renderAsync(
        <Outer>
          <PageOutlet item={contacts} onNavigate={() => {}} />
        </Outer>,
      );
      expect(await screen.findByText('outer caught Error: page fault')).toBeTruthy();
      expect(screen.queryByRole('alert')).toBeNull();
    } finally {
      pageComponents.contacts = saved;
    }
  });

  it('a preloaded page is shown at once, without a loading state', async () => {
    const { pageComponents } = await import('./pages');
    const saved = pageComponents.contacts;
    const page = onDemand(async () => ContactsStandIn);
    pageComponents.contacts = page;
    try {
      await page.preload();
      render(<PageOutlet item={contacts} onNavigate={() => {}} />);
      expect(screen.queryByRole('status')).toBeNull();
      expect(screen.getByRole('heading', { name: 'Contacts page' })).toBeTruthy();
    } finally {
      pageComponents.contacts = saved;
    }
  });

  it('a failed preload is forgotten: opening the page loads it again', async () => {
    const { pageComponents } = await import('./pages');
    const saved = pageComponents.contacts;
    let calls = 0;
    const page = onDemand(async () => {
      calls += 1;
      if (calls === 1) throw new TypeError('Importing a module script failed.');
      return ContactsStandIn;
    });
    pageComponents.contacts = page;
    try {
      await page.preload();
      await renderAsync(<PageOutlet item={contacts} onNavigate={() => {}} />);
      expect(await screen.findByRole('heading', { name: 'Contacts page' })).toBeTruthy();
      expect(screen.queryByRole('alert')).toBeNull();
      expect(calls).toBe(2);
    } finally {
      pageComponents.contacts = saved;
    }
  });

  it('every page but home and settings is loaded on demand', async () => {
    const { pageComponents } = await import('./pages');
    const { HomeDashboard } = await import('./HomeDashboard');
    const { SettingsPage } = await import('./SettingsPage');
    expect(pageComponents.home).toBe(HomeDashboard);
    expect(pageComponents.settings).toBe(SettingsPage);
    for (const id of ['campaigns', 'contacts', 'accounts', 'templates', 'warmup', 'sender-health', 'analytics', 'ai-studio'] as const) {
      expect(typeof (pageComponents[id] as Partial<OnDemandPage> | undefined)?.preload, id).toBe('function');
    }
  });
});
