import { configure, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { API, MANAGER, mountPage, signInWith, standIn } from '../testHarness';
import WorkbenchPage from './WorkbenchPage';

configure({ asyncUtilTimeout: 5000 });

const { server } = standIn(http.get(`${API}/ads/campaigns`, () => HttpResponse.json([])));
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterAll(() => server.close());

describe('workbench frame', { timeout: 30_000 }, () => {
  it('keeps the view in the query and carries the scope to another type', async () => {
    signInWith(MANAGER);
    const { where } = mountPage(
      '/sp?adAccountId=7&view=bogus',
      '/sp',
      <WorkbenchPage adType="sp" />,
    );
    expect(await screen.findByRole('tab', { name: 'Campaigns' })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    // The view module loads lazily, as in the product.
    expect(
      await screen.findByText(/No SP campaigns/, undefined, { timeout: 20_000 }),
    ).toBeInTheDocument();

    await userEvent.click(screen.getByRole('tab', { name: 'Ad groups' }));
    await waitFor(() => expect(where()).toBe('/sp?adAccountId=7&view=adgroups'));

    await userEvent.click(screen.getByRole('tab', { name: 'SB' }));
    await waitFor(() => expect(where()).toMatch(/^\/sb\?adAccountId=7/));
  });

  it('asks for an account before showing views', async () => {
    signInWith(MANAGER);
    mountPage('/sp', '/sp', <WorkbenchPage adType="sp" />);
    expect(await screen.findByText('Choose an account to view campaign data')).toBeInTheDocument();
    expect(screen.queryByRole('tab', { name: 'Campaigns' })).toBeNull();
  });
});
