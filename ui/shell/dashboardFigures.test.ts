import { describe, expect, it } from 'vitest';
import { activeCampaignsNote, contactsNote, dashboardFigures, sendersNote, type DashboardCampaign } from './dashboardFigures';

function campaign(status: string, name = `Campaign ${status}`): DashboardCampaign {
  return { status, name, subject: 'Hello', senderName: 'Sales', recipientCount: 1200 };
}

describe('dashboardFigures', () => {
  it('with no data at all scores 0 and has no latest campaign', () => {
    const figures = dashboardFigures({ campaigns: [], contactCount: 0, listCount: 0, senders: [] });
    expect(figures).toMatchObject({
      activeCampaigns: 0,
      totalCampaigns: 0,
      contacts: 0,
      lists: 0,
      senders: 0,
      connectedSenders: 0,
      dailyCapacity: 0,
      latestCampaign: null,
      completeSteps: 0,
      score: 0,
    });
    expect(figures.steps.map((step) => [step.label, step.page, step.complete])).toEqual([
      ['Connect your first sender account', 'accounts', false],
      ['Import a contact list', 'contacts', false],
      ['Create your first campaign', 'campaigns', false],
      ['Run a sender health diagnostic', 'sender-health', false],
    ]);
  });

  it('counts only connected senders toward capacity', () => {
    const figures = dashboardFigures({
      campaigns: [],
      contactCount: 0,
      listCount: 0,
      senders: [
        { status: 'connected', dailyLimit: 500 },
        { status: 'connected', dailyLimit: 1000 },
        { status: 'disconnected', dailyLimit: 300 },
      ],
    });
    expect(figures).toMatchObject({ senders: 3, connectedSenders: 2, dailyCapacity: 1500 });
    expect(sendersNote(figures.connectedSenders, figures.dailyCapacity)).toBe(`${(1500).toLocaleString()} daily sending capacity`);
    // Any sender, connected or not, completes the first step.
    expect(figures.steps[0].complete).toBe(true);
  });

  it.each([
    ['contacts without a list', 5, 0, false],
    ['a list without contacts', 0, 1, false],
    ['contacts and a list', 5, 1, true],
  ])('%s: the contact step complete is %s', (_name, contactCount, listCount, complete) => {
    const figures = dashboardFigures({ campaigns: [], contactCount, listCount, senders: [] });
    expect(figures.steps[1].complete).toBe(complete);
  });

  it('takes the first campaign as the latest, counts active ones and scores three steps as 75', () => {
    const figures = dashboardFigures({
      campaigns: [campaign('draft', 'Newest'), campaign('active'), campaign('active'), campaign('completed')],
      contactCount: 3,
      listCount: 1,
      senders: [{ status: 'error', dailyLimit: 50 }],
    });
    expect(figures.latestCampaign?.name).toBe('Newest');
    expect(figures).toMatchObject({ activeCampaigns: 2, totalCampaigns: 4, completeSteps: 3, score: 75, connectedSenders: 0, dailyCapacity: 0 });
  });

  it.each([
    [0, 0, '0 campaigns currently running', 'Create your first contact list'],
    [1, 1, '1 campaign currently running', '1 contact list'],
    [2, 3, '2 campaigns currently running', '3 contact lists'],
  ])('notes for %d active and %d lists', (active, lists, activeNote, listNote) => {
    expect(activeCampaignsNote(active)).toBe(activeNote);
    expect(contactsNote(lists)).toBe(listNote);
  });

  it('asks to connect a sender when none is connected', () => {
    expect(sendersNote(0, 0)).toBe('Connect a sender account');
  });
});
