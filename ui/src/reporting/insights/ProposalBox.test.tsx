import { configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { makeProviders, Providers } from '../../foundation/table/testRender';
import enInsight from '../../../public/locales/en-US/insight.json';
import { ProposalBox } from './ProposalBox';
import { costLines } from './insightText';

configure({ asyncUtilTimeout: 5000 });

const API = 'http://127.0.0.1:8787/api/v1';
let expiresAt = '';
let executions = 0;
const server = setupServer(
  http.post(`${API}/ads/action-previews`, () =>
    HttpResponse.json({
      previewId: 'p1',
      hash: 'h1',
      expiresAt,
      campaignName: 'Shoes',
      before: { budgetAmount: 20 },
      action: { amount: 24, currency: 'USD', campaignId: '7' },
    }),
  ),
  http.post(`${API}/ads/action-executions`, async ({ request }) => {
    executions += 1;
    expect(await request.json()).toEqual({ previewId: 'p1', hash: 'h1', confirmed: true });
    await new Promise((r) => setTimeout(r, 50));
    return HttpResponse.json({ status: 'pending', executionId: 'e1' });
  }),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterEach(() => {
  server.resetHandlers();
  executions = 0;
});
afterAll(() => server.close());

const proposal = {
  id: 'raise',
  reason: 'Capped on 4 days',
  action: { campaignId: '7', amount: 24, currency: 'USD' },
  evidenceIds: ['acos', 'gone'],
};
const evidence = [{ id: 'acos', label: 'ACOS', value: 0.2, unit: '%', period: 'p' }];

function mount() {
  const p = makeProviders('en-US', { insight: enInsight });
  render(
    <Providers p={p}>
      <ProposalBox insightId="i1" proposal={proposal} evidence={evidence} onChanged={() => {}} />
    </Providers>,
  );
}

describe('proposal box', () => {
  it('shows unknown evidence ids bare and sends one execution for a double click', async () => {
    expiresAt = new Date(Date.now() + 60_000).toISOString();
    mount();
    expect(screen.getByText(/ACOS: 0.2 % · gone/)).toBeInTheDocument();
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Read platform and preview' }));
    await screen.findByText(/Shoes: 20 → 24 USD/);
    const execute = screen.getByRole('button', { name: 'Confirm budget change' });
    expect(execute).toBeDisabled();
    await user.click(screen.getByLabelText(/I have reviewed/));
    await user.dblClick(execute);
    await screen.findByText('Processing or awaiting reconciliation');
    expect(executions).toBe(1);
    expect(screen.queryByRole('button', { name: 'Read platform and preview' })).toBeNull();
  });

  it('a preview already past its expiry offers no execution', async () => {
    expiresAt = new Date(Date.now() - 1000).toISOString();
    mount();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Read platform and preview' }));
    await screen.findByText('Preview expired. Read the platform again.');
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Confirm budget change' })).toBeNull());
  });
});

describe('usage costs', () => {
  it('names only CNY and USD; anything else is "currency unavailable"', () => {
    expect(costLines({ costs: [{ amount: 0.12345678912, currency: 'USD' }, { amount: 'x', currency: 'EUR' }] }, 'en-US', '?')).toEqual([
      { amount: '0.12345679', currency: 'USD' },
      { amount: '—', currency: '?' },
    ]);
    expect(costLines({ costs: 'n/a' }, 'en-US', '?')).toBeNull();
  });
});
