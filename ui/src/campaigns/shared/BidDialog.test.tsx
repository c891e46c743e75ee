import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { vi } from 'vitest';
import { renderWithProviders } from '../../foundation/table/testRender';
import common from '../../../public/locales/en-US/common.json';
import { BidDialog } from './BidDialog';

const open = (props: Partial<Parameters<typeof BidDialog>[0]> = {}) => {
  const onConfirm = vi.fn();
  renderWithProviders(<BidDialog onConfirm={onConfirm} onClose={() => {}} {...props} />, {
    lng: 'en-US',
    resources: { common },
  });
  return { onConfirm, dialog: screen.getByRole('dialog') };
};

const chooseMode = async (dialog: HTMLElement, label: string) => {
  await userEvent.click(within(dialog).getByRole('combobox', { name: 'Adjustment' }));
  await userEvent.click(await screen.findByRole('option', { name: label }));
};

describe('bid dialog', { timeout: 30_000 }, () => {
  it('for a bulk keyword change offers only a fixed bid, prefilled with 0.50', async () => {
    const { dialog, onConfirm } = open();
    expect(within(dialog).getByRole('spinbutton', { name: 'New bid' })).toHaveValue(0.5);
    const confirm = within(dialog).getByRole('button', { name: 'Confirm Bid' });
    for (const mode of ['Percentage Adjustment', 'Target ACoS Suggestion']) {
      await chooseMode(dialog, mode);
      expect(confirm).toBeDisabled();
      expect(within(dialog).queryByText(/^New bid:/)).toBeNull();
    }
    expect(within(dialog).getByText(/Current ACoS not available/)).toBeInTheDocument();
    await chooseMode(dialog, 'Fixed Value');
    const price = within(dialog).getByRole('spinbutton', { name: 'New bid' });
    await userEvent.clear(price);
    await userEvent.type(price, '0');
    expect(confirm).toBeDisabled();
    await userEvent.clear(price);
    await userEvent.type(price, '0.755');
    await userEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledWith(0.76, undefined);
  });

  it('clamps placement uplifts and suggests from a target ACoS', async () => {
    const { dialog, onConfirm } = open({ currentBid: 1, currentAcos: 0.5, showPlacements: true });
    await chooseMode(dialog, 'Target ACoS Suggestion');
    expect(within(dialog).getByText('New bid: $0.50')).toBeInTheDocument();
    const top = within(dialog).getByRole('textbox', { name: 'Top of search (%)' });
    const product = within(dialog).getByRole('textbox', { name: 'Product pages (%)' });
    await userEvent.clear(top);
    await userEvent.type(top, '950');
    await userEvent.clear(product);
    await userEvent.type(product, 'abc');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Confirm Bid' }));
    expect(onConfirm).toHaveBeenCalledWith(0.5, { placementTop: 900, placementProductPage: 0 });
  });
});
