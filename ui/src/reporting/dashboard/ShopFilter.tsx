// The shop filter both views share: all shops, every shop of the current answer, and the selected
// id when it is not among them (a disconnected shop or one outside the user's access).
import { Select } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { ALL_SHOPS } from './period';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Popover.css';

export interface ShopOption {
  id: string;
  name: string;
}

export function shopOptions(
  shops: readonly ShopOption[],
  selected: string | null,
  loaded: boolean,
  label: { all: string; unavailable: (id: string) => string },
) {
  const data = [{ value: ALL_SHOPS, label: label.all }, ...shops.map((s) => ({ value: s.id, label: s.name || s.id }))];
  if (selected && loaded && !shops.some((s) => s.id === selected))
    data.push({ value: selected, label: label.unavailable(selected) });
  return data;
}

export function ShopFilter({
  shops,
  selected,
  loaded,
  onChange,
}: {
  shops: readonly ShopOption[];
  selected: string | null;
  loaded: boolean;
  onChange: (id: string | null) => void;
}) {
  const { t } = useTranslation('dashboard');
  const data = shopOptions(shops, selected, loaded, {
    all: t('design.allShops'),
    unavailable: (id) => t('design.shopUnavailable', { id }),
  });
  const value = selected && data.some((d) => d.value === selected) ? selected : ALL_SHOPS;
  return (
    <Select
      size="xs"
      aria-label={t('design.shopFilter')}
      data={data}
      value={value}
      allowDeselect={false}
      onChange={(v) => onChange(!v || v === ALL_SHOPS ? null : v)}
      className="dashboard-shop-filter"
    />
  );
}
