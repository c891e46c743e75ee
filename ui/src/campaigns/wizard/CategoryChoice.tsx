// Sponsored Display categories: Amazon's suggestions for the advertised SKUs, each chosen category
// refined by price, rating and brand. Categories and typed ASINs share the limit of 100 targets.
import { Alert, Button, Checkbox, Group, Stack, Text, TextInput } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pickerApi } from '../pickers/api';
import {
  categoriesOk,
  categoryOk,
  MAX_CATEGORY_TARGETS,
  type CategoryRefinements,
  type CategoryTarget,
} from '../pickers/rules';

const REFINEMENTS: (keyof CategoryRefinements)[] = [
  'priceMin',
  'priceMax',
  'ratingMin',
  'ratingMax',
  'brandId',
];

/** One refinement set to `value`; an emptied field is dropped. */
export function refine(
  category: CategoryTarget,
  field: keyof CategoryRefinements,
  value: string,
): CategoryTarget {
  const refinements = { ...(category.refinements ?? {}) };
  if (value.trim() === '') delete refinements[field];
  else refinements[field] = value.trim();
  return { ...category, refinements };
}

/** The refinement fields of one category (also used by an audience's category condition). */
export function RefinementFields({
  category,
  onChange,
  disabled,
}: {
  category: CategoryTarget;
  onChange: (c: CategoryTarget) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslation('creation');
  return (
    <Stack gap={4}>
      <Group grow>
        {REFINEMENTS.map((field) => (
          <TextInput
            key={field}
            size="xs"
            label={t(`category.${field}`)}
            inputMode={field === 'brandId' ? 'numeric' : 'decimal'}
            value={category.refinements?.[field] ?? ''}
            disabled={disabled}
            onChange={(e) => onChange(refine(category, field, e.currentTarget.value))}
          />
        ))}
      </Group>
      <Text size="xs" c="dimmed">
        {t('category.rangeHint')}
      </Text>
    </Stack>
  );
}

export interface CategoryChoiceProps {
  accountId: string;
  profileId: string;
  skus: string[];
  value: CategoryTarget[];
  onChange: (value: CategoryTarget[]) => void;
  /** Typed ASIN targets, which count against the same limit. */
  asinCount: number;
  disabled?: boolean;
}

export function CategoryChoice({
  accountId,
  profileId,
  skus,
  value,
  onChange,
  asinCount,
  disabled,
}: CategoryChoiceProps) {
  const { t } = useTranslation('creation');
  const [asked, setAsked] = useState(false);
  const suggestions = useQuery({
    queryKey: ['creation-category-recommendations', accountId, profileId, skus],
    enabled: asked && skus.length > 0,
    retry: false,
    refetchOnWindowFocus: false,
    queryFn: () => pickerApi.categories(accountId, profileId, skus),
  });
  const full = value.length + asinCount >= MAX_CATEGORY_TARGETS;
  const chosen = (id: string) => value.some((c) => c.categoryId === id);
  const toggle = (id: string, name: string, on: boolean) =>
    onChange(
      on
        ? chosen(id)
          ? value
          : [...value, { categoryId: id, name }]
        : value.filter((c) => c.categoryId !== id),
    );
  const load = () => {
    if (asked) void suggestions.refetch();
    else setAsked(true);
  };
  return (
    <Stack gap="xs" data-testid="category-choice">
      <Text fw={500}>{t('category.title')}</Text>
      <Group>
        <Button
          size="xs"
          variant="light"
          disabled={disabled || skus.length === 0 || suggestions.isFetching}
          onClick={load}
        >
          {t('category.load')}
        </Button>
      </Group>
      <Text size="xs" c="dimmed">
        {t('category.hint')}
      </Text>
      {asked &&
        (suggestions.isFetching ? (
          <Text size="sm">{t('catalog.loading')}</Text>
        ) : suggestions.isError ? (
          <Alert color="red">{t('category.error')}</Alert>
        ) : (suggestions.data?.items ?? []).length === 0 ? (
          <Text size="sm">{t('category.empty')}</Text>
        ) : (
          suggestions.data!.items.map((c) => (
            <Group key={c.id} gap="xs" wrap="nowrap">
              <Checkbox
                aria-label={`${t('category.select')} ${c.name}`}
                checked={chosen(c.id)}
                disabled={disabled || (!chosen(c.id) && full)}
                onChange={(e) => toggle(c.id, c.name, e.currentTarget.checked)}
              />
              <Text size="sm">{c.name}</Text>
              <Text size="xs" c="dimmed">
                {c.path.join(' / ')}
              </Text>
            </Group>
          ))
        ))}
      {value.map((c, i) => (
        <details key={c.categoryId}>
          <summary>
            <Text span size="sm" c={categoryOk(c) ? undefined : 'red'}>
              {c.name || c.categoryId} · {t('category.refine')}
            </Text>
          </summary>
          <Stack gap={4} pl="md">
            <RefinementFields
              category={c}
              disabled={disabled}
              onChange={(next) => onChange(value.map((x, j) => (j === i ? next : x)))}
            />
            <Button
              size="compact-xs"
              variant="subtle"
              color="red"
              w="fit-content"
              disabled={disabled}
              onClick={() => onChange(value.filter((_, j) => j !== i))}
            >
              {t('category.remove')}
            </Button>
          </Stack>
        </details>
      ))}
      {!categoriesOk(value, asinCount) && (
        <Text size="xs" c="red">
          {t('category.invalid')}
        </Text>
      )}
    </Stack>
  );
}
