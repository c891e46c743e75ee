// Chooses products from the shop's synced catalogue by SKU or ASIN, a page of 20 at a time. A
// controlled component: it shows `value` and reports the new list through `onChange`.
import { Alert, Badge, Button, Checkbox, Group, Stack, Text, TextInput } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pickerApi, safeImage, type CatalogueProduct } from './api';

export interface CataloguePickerProps {
  accountId: string;
  /** Chosen SKUs (mode `sku`) or ASINs (mode `asin`). */
  value: string[];
  onChange: (value: string[]) => void;
  mode?: 'sku' | 'asin';
  max?: number;
}

/** Whether a product's box can be ticked: selectable, has the value, and room left (or chosen). */
export function productChoosable(p: CatalogueProduct, mode: 'sku' | 'asin', chosen: readonly string[], max: number) {
  const v = mode === 'sku' ? p.sku : p.asin;
  if (!v) return false;
  if (chosen.includes(v)) return true;
  return p.selectable && chosen.length < max;
}

export function CataloguePicker({ accountId, value, onChange, mode = 'sku', max = 20 }: CataloguePickerProps) {
  const { t, i18n } = useTranslation('creation');
  const [entry, setEntry] = useState('');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const products = useQuery({
    queryKey: ['creation-products', accountId, search, page],
    enabled: !!accountId,
    queryFn: () => pickerApi.products(accountId, search, page),
  });
  const find = () => {
    setSearch(entry.trim());
    setPage(1);
  };
  const toggle = (v: string, on: boolean) =>
    onChange(on ? (value.includes(v) ? value : [...value, v]) : value.filter((x) => x !== v));
  const items = products.data?.items ?? [];
  return (
    <Stack gap="xs" data-testid="catalogue-picker">
      <Text fw={500}>{t('catalog.title')}</Text>
      <Group align="end">
        <TextInput
          label={t('catalog.search')}
          maxLength={128}
          value={entry}
          onChange={(e) => setEntry(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Enter' && (e.preventDefault(), find())}
        />
        <Button variant="light" onClick={find}>
          {t('catalog.find')}
        </Button>
      </Group>
      <Text size="xs" c="dimmed">
        {t('catalog.hint')}
      </Text>
      {products.isPending ? (
        <Text size="sm">{t('catalog.loading')}</Text>
      ) : products.isError ? (
        <Alert color="red">
          <Group justify="space-between">
            <Text size="sm">{t('catalog.error')}</Text>
            <Button size="xs" onClick={() => void products.refetch()}>
              {t('catalog.retry')}
            </Button>
          </Group>
        </Alert>
      ) : items.length === 0 ? (
        <Text size="sm">{t('catalog.empty')}</Text>
      ) : (
        items.map((p) => {
          const v = mode === 'sku' ? p.sku : p.asin;
          const image = safeImage(p.imageUrl);
          return (
            <Group key={String(p.id)} wrap="nowrap" align="start">
              <Checkbox
                aria-label={`${t('catalog.select')} ${p.sku}`}
                checked={!!v && value.includes(v)}
                disabled={!productChoosable(p, mode, value, max)}
                onChange={(e) => v && toggle(v, e.currentTarget.checked)}
              />
              {image && <img src={image} alt="" width={40} height={40} referrerPolicy="no-referrer" />}
              <Stack gap={0}>
                <Text size="sm">{p.title || p.asin}</Text>
                <Text size="xs" ff="monospace">
                  {[p.sku, p.asin].filter(Boolean).join(' · ')}
                </Text>
                <Text size="xs" c={p.selectable ? 'green' : 'dimmed'}>
                  {p.selectable ? t('catalog.active') : t('catalog.unavailable')}
                  {p.lastSyncAt
                    ? ` · ${t('catalog.synced')} ${new Date(p.lastSyncAt).toLocaleString(i18n.language)}`
                    : ''}
                </Text>
              </Stack>
            </Group>
          );
        })
      )}
      <Group justify="space-between">
        <Text size="xs">{t('catalog.selected', { count: value.length, max })}</Text>
        <Group gap="xs">
          <Button size="xs" variant="subtle" disabled={page <= 1 || products.isFetching} onClick={() => setPage((n) => n - 1)}>
            {t('catalog.previous')}
          </Button>
          <Button
            size="xs"
            variant="subtle"
            disabled={!products.data?.hasMore || products.isFetching}
            onClick={() => setPage((n) => n + 1)}
          >
            {t('catalog.next')}
          </Button>
        </Group>
      </Group>
      <Group gap={4}>
        {value.map((v) => (
          <Badge
            key={v}
            variant="light"
            rightSection={
              <button type="button" aria-label={`${t('catalog.remove')} ${v}`} onClick={() => toggle(v, false)}>
                ×
              </button>
            }
          >
            {v}
          </Badge>
        ))}
      </Group>
    </Stack>
  );
}
