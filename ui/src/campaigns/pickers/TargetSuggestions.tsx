// Amazon's product target suggestions for the advertised SKUs (or an SB creative's ASINs), page by
// page over a stack of cursors; ticking one adds its ASIN to `value` once, unticking removes it.
import { Alert, Button, Checkbox, Group, Stack, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pickerApi } from './api';

export interface TargetSuggestionsProps {
  accountId: string;
  profileId: string;
  campaignType: 'sp' | 'sb' | 'sd';
  skus: string[];
  /** ASINs of the SB brand creative, the suggestions' seed for SB. */
  brandAsins?: string[];
  /** The chosen ASIN targets. */
  value: string[];
  onChange: (asins: string[]) => void;
  max?: number;
}

export function TargetSuggestions(p: TargetSuggestionsProps) {
  const { t } = useTranslation('creation');
  const max = p.max ?? 100;
  const available = p.campaignType === 'sb' ? (p.brandAsins ?? []).length > 0 : p.skus.length > 0;
  const [cursors, setCursors] = useState<string[] | null>(null);
  const [round, setRound] = useState(0);
  const cursor = cursors ? cursors[cursors.length - 1] : '';
  const suggestions = useQuery({
    queryKey: ['creation-target-recommendations', p.accountId, p.profileId, p.skus, cursor, p.campaignType, p.brandAsins, round],
    enabled: !!cursors && available,
    retry: false,
    gcTime: 0,
    refetchOnWindowFocus: false,
    queryFn: () =>
      pickerApi.targets({
        accountId: p.accountId,
        profileId: p.profileId,
        skus: p.skus,
        cursor,
        campaignType: p.campaignType,
        asins: p.brandAsins ?? [],
      }),
  });
  const next = suggestions.data?.nextCursor ?? null;
  const toggle = (asin: string, on: boolean) =>
    p.onChange(on ? (p.value.includes(asin) ? p.value : [...p.value, asin]) : p.value.filter((a) => a !== asin));
  return (
    <Stack gap="xs" data-testid="target-suggestions">
      <Text fw={500}>{t('targetCandidates.title')}</Text>
      <Group>
        <Button
          size="xs"
          variant="light"
          disabled={!available || suggestions.isFetching}
          onClick={() => {
            setCursors(['']);
            setRound((n) => n + 1);
          }}
        >
          {t('targetCandidates.load')}
        </Button>
      </Group>
      <Text size="xs" c="dimmed">
        {available ? t('targetCandidates.hint') : t('targetCandidates.chooseProducts')}
      </Text>
      {cursors &&
        (suggestions.isFetching ? (
          <Text size="sm">{t('targetCandidates.loading')}</Text>
        ) : suggestions.isError ? (
          <Alert color="red">
            <Group justify="space-between">
              <Text size="sm">{t('targetCandidates.error')}</Text>
              <Button size="xs" onClick={() => void suggestions.refetch()}>
                {t('targetCandidates.retry')}
              </Button>
            </Group>
          </Alert>
        ) : (suggestions.data?.items ?? []).length === 0 ? (
          <Text size="sm">{t('targetCandidates.empty')}</Text>
        ) : (
          suggestions.data!.items.map((s) => (
            <Group key={s.asin} gap="xs">
              <Checkbox
                aria-label={`${t('targetCandidates.select')} ${s.asin}`}
                checked={p.value.includes(s.asin)}
                disabled={!p.value.includes(s.asin) && p.value.length >= max}
                onChange={(e) => toggle(s.asin, e.currentTarget.checked)}
              />
              <Text size="sm" ff="monospace">
                {s.asin}
              </Text>
              <Text size="xs" c="dimmed">
                {s.themes.length ? s.themes.join(' · ') : t('targetCandidates.noTheme')}
              </Text>
            </Group>
          ))
        ))}
      {cursors && (
        <Group justify="space-between">
          <Text size="xs">{t('targetCandidates.selected', { count: p.value.length })}</Text>
          <Group gap="xs">
            <Button
              size="xs"
              variant="subtle"
              disabled={cursors.length <= 1 || suggestions.isFetching}
              onClick={() => setCursors((s) => (s && s.length > 1 ? s.slice(0, -1) : s))}
            >
              {t('catalog.previous')}
            </Button>
            <Button
              size="xs"
              variant="subtle"
              disabled={!next || next === cursor || suggestions.isFetching}
              onClick={() => next && setCursors((s) => [...(s ?? ['']), next])}
            >
              {t('catalog.next')}
            </Button>
          </Group>
        </Group>
      )}
    </Stack>
  );
}
