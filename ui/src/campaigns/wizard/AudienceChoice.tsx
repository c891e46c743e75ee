// Sponsored Display audiences in one list: remarketing conditions (views or purchases of the
// advertised products, similar or related ones, or a category) first, then Amazon's standard
// audiences. Both parts share the maximum, each offering what the other leaves.
import {
  Alert,
  Badge,
  Button,
  Checkbox,
  Group,
  Paper,
  Select,
  Stack,
  Text,
  TextInput,
} from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pickerApi } from '../pickers/api';
import {
  categoryOk,
  PURCHASE_LOOKBACKS,
  VIEW_LOOKBACKS,
  type AudienceEntry,
} from '../pickers/rules';
import { RefinementFields } from './CategoryChoice';
import { DEFAULT_AUDIENCE } from './wizardModel';

type Remarketing = Exclude<AudienceEntry, { event: 'audience' }>;
type Standard = Extract<AudienceEntry, { event: 'audience' }>;
type Relation = Remarketing['relation'];

const RELATIONS: Record<Remarketing['event'], Relation[]> = {
  views: ['exactProduct', 'similarProduct', 'category'],
  purchases: ['exactProduct', 'relatedProduct', 'category'],
};

export const isStandard = (e: AudienceEntry): e is Standard => e.event === 'audience';

/** Another event starts its condition afresh: exact product, 30 days, no category. */
export function withEvent(event: Remarketing['event']): Remarketing {
  return { event, relation: 'exactProduct', lookback: 30 };
}

/** A category relation starts an empty category; any other drops it. */
export function withRelation(entry: Remarketing, relation: Relation): Remarketing {
  const next: Remarketing = { event: entry.event, relation, lookback: entry.lookback };
  return relation === 'category' ? { ...next, category: { categoryId: '' } } : next;
}

export interface AudienceChoiceProps {
  accountId: string;
  profileId: string;
  value: AudienceEntry[];
  onChange: (value: AudienceEntry[]) => void;
  max?: number;
  disabled?: boolean;
}

export function AudienceChoice({
  accountId,
  profileId,
  value,
  onChange,
  max = 100,
  disabled,
}: AudienceChoiceProps) {
  const { t } = useTranslation('creation');
  const remarketing = value.filter((e): e is Remarketing => !isStandard(e));
  const standard = value.filter(isStandard);
  const put = (rows: Remarketing[], chosen: Standard[]) => onChange([...rows, ...chosen]);
  const setRow = (i: number, row: Remarketing) =>
    put(
      remarketing.map((r, j) => (j === i ? row : r)),
      standard,
    );

  return (
    <Stack gap="sm" data-testid="audience-choice">
      <Text fw={500}>{t('audience.title')}</Text>
      <Text size="xs" c="dimmed">
        {t('audience.hint')}
      </Text>
      {remarketing.map((row, i) => {
        const lookbacks = row.event === 'views' ? VIEW_LOOKBACKS : PURCHASE_LOOKBACKS;
        return (
          <Paper
            key={i}
            withBorder
            p="xs"
            role="group"
            aria-label={t('audience.row', { n: i + 1 })}
          >
            <Stack gap={4}>
              <Group align="end" gap="xs">
                <Text size="sm" fw={500}>
                  {t('audience.row', { n: i + 1 })}
                </Text>
                <Select
                  size="xs"
                  label={t('audience.event')}
                  data={(['views', 'purchases'] as const).map((e) => ({
                    value: e,
                    label: t(`audience.events.${e}`),
                  }))}
                  value={row.event}
                  allowDeselect={false}
                  disabled={disabled}
                  onChange={(v) =>
                    v && v !== row.event && setRow(i, withEvent(v as Remarketing['event']))
                  }
                />
                <Select
                  size="xs"
                  label={t('audience.relation')}
                  data={RELATIONS[row.event].map((r) => ({
                    value: r,
                    label: t(`audience.relations.${r}`),
                  }))}
                  value={row.relation}
                  allowDeselect={false}
                  disabled={disabled}
                  onChange={(v) => v && setRow(i, withRelation(row, v as Relation))}
                />
                <Select
                  size="xs"
                  label={t('audience.lookback')}
                  data={lookbacks.map((d) => ({
                    value: String(d),
                    label: t('audience.days', { count: d }),
                  }))}
                  value={String(row.lookback)}
                  allowDeselect={false}
                  disabled={disabled}
                  onChange={(v) => v && setRow(i, { ...row, lookback: Number(v) })}
                />
                <Button
                  size="xs"
                  variant="subtle"
                  color="red"
                  disabled={disabled}
                  onClick={() =>
                    put(
                      remarketing.filter((_, j) => j !== i),
                      standard,
                    )
                  }
                >
                  {t('audience.remove')}
                </Button>
              </Group>
              {row.relation === 'category' && (
                <>
                  <TextInput
                    size="xs"
                    label={t('audience.categoryId')}
                    inputMode="numeric"
                    value={row.category?.categoryId ?? ''}
                    disabled={disabled}
                    onChange={(e) =>
                      setRow(i, {
                        ...row,
                        category: {
                          ...(row.category ?? {}),
                          categoryId: e.currentTarget.value.trim(),
                        },
                      })
                    }
                  />
                  <RefinementFields
                    category={row.category ?? { categoryId: '' }}
                    disabled={disabled}
                    onChange={(category) => setRow(i, { ...row, category })}
                  />
                  {!(row.category && categoryOk(row.category)) && (
                    <Text size="xs" c="red">
                      {t('category.invalid')}
                    </Text>
                  )}
                </>
              )}
            </Stack>
          </Paper>
        );
      })}
      <Button
        size="xs"
        variant="light"
        w="fit-content"
        disabled={disabled || remarketing.length >= max - standard.length}
        onClick={() => put([...remarketing, DEFAULT_AUDIENCE as Remarketing], standard)}
      >
        {t('audience.add')}
      </Button>
      <StandardAudiences
        accountId={accountId}
        profileId={profileId}
        value={standard}
        max={max - remarketing.length}
        total={max}
        disabled={disabled}
        onChange={(chosen) => put(remarketing, chosen)}
      />
    </Stack>
  );
}

function StandardAudiences({
  accountId,
  profileId,
  value,
  max,
  total,
  disabled,
  onChange,
}: {
  accountId: string;
  profileId: string;
  value: Standard[];
  max: number;
  total: number;
  disabled?: boolean;
  onChange: (value: Standard[]) => void;
}) {
  const { t } = useTranslation('creation');
  const [entry, setEntry] = useState('');
  const [search, setSearch] = useState('');
  const [tokens, setTokens] = useState<string[]>(['']);
  const token = tokens[tokens.length - 1];
  const page = useQuery({
    queryKey: ['creation-audiences', accountId, profileId, search, token],
    enabled: !!accountId,
    retry: false,
    queryFn: () => pickerApi.audiences(accountId, profileId, search, token),
  });
  const find = () => {
    setSearch(entry.trim());
    setTokens(['']);
  };
  const next = page.data?.nextToken ?? null;
  const chosen = (id: string) => value.some((a) => a.audienceId === id);
  const nameOf = (a: Standard) =>
    a.audienceName || page.data?.items.find((x) => x.id === a.audienceId)?.name || a.audienceId;
  const toggle = (id: string, name: string, on: boolean) =>
    onChange(
      on
        ? chosen(id)
          ? value
          : [...value, { event: 'audience', audienceId: id, audienceName: name }]
        : value.filter((a) => a.audienceId !== id),
    );
  return (
    <Stack gap="xs">
      <Text fw={500}>{t('audience.standard.title')}</Text>
      <Text size="xs" c="dimmed">
        {t('audience.standard.hint', { max: total })}
      </Text>
      <Group align="end">
        <TextInput
          size="xs"
          label={t('audience.standard.search')}
          maxLength={128}
          value={entry}
          onChange={(e) => setEntry(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Enter' && (e.preventDefault(), find())}
        />
        <Button size="xs" variant="light" onClick={find}>
          {t('catalog.find')}
        </Button>
      </Group>
      {page.isPending ? (
        <Text size="sm">{t('catalog.loading')}</Text>
      ) : page.isError ? (
        <Alert color="red">
          <Group justify="space-between">
            <Text size="sm">{t('audience.standard.error')}</Text>
            <Button size="xs" onClick={() => void page.refetch()}>
              {t('catalog.retry')}
            </Button>
          </Group>
        </Alert>
      ) : page.data.items.length === 0 ? (
        <Text size="sm">{t('audience.standard.empty')}</Text>
      ) : (
        page.data.items.map((a) => (
          <Group key={a.id} gap="xs" wrap="nowrap" align="start">
            <Checkbox
              aria-label={a.name}
              checked={chosen(a.id)}
              disabled={disabled || (!chosen(a.id) && value.length >= max)}
              onChange={(e) => toggle(a.id, a.name, e.currentTarget.checked)}
            />
            <Stack gap={0}>
              <Text size="sm">{a.name}</Text>
              <Text size="xs" c="dimmed">
                {a.path.join(' / ')}
                {a.description ? ` · ${a.description}` : ''}
              </Text>
            </Stack>
          </Group>
        ))
      )}
      <Group justify="space-between">
        <Text size="xs">{t('catalog.selected', { count: value.length, max: total })}</Text>
        <Group gap="xs">
          <Button
            size="xs"
            variant="subtle"
            disabled={tokens.length <= 1 || page.isFetching}
            onClick={() => setTokens((s) => s.slice(0, -1))}
          >
            {t('catalog.previous')}
          </Button>
          <Button
            size="xs"
            variant="subtle"
            disabled={!next || tokens.includes(next) || page.isFetching}
            onClick={() => next && setTokens((s) => [...s, next])}
          >
            {t('catalog.next')}
          </Button>
        </Group>
      </Group>
      <Group gap={4}>
        {value.map((a) => (
          <Badge
            key={a.audienceId}
            variant="light"
            rightSection={
              <button
                type="button"
                aria-label={`${t('catalog.remove')} ${nameOf(a)}`}
                disabled={disabled}
                onClick={() => toggle(a.audienceId, '', false)}
              >
                ×
              </button>
            }
          >
            {nameOf(a)}
          </Badge>
        ))}
      </Group>
    </Stack>
  );
}
