// The harvest dialog: destination, level, ad group, match type and bid for the distinct terms of a
// selection, a preview line per term, the confirmation box, then the terms sent one by one with a
// result per term. A term whose answer was lost can be checked again under its own key only.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import {
  Alert,
  Button,
  Checkbox,
  Group,
  Modal,
  Select,
  Stack,
  Text,
  TextInput,
} from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { childApi } from '../../foundation/api/catalogue/childEntities';
import {
  searchTermKeys,
  searchTermsApi,
  type HarvestBody,
  type SearchTermRow,
} from '../../foundation/api/catalogue/searchTerms';
import { isApiError, serverMessage } from '../../foundation/api/request';
import {
  batchBodies,
  canSend,
  destinationCampaigns,
  distinctTerms,
  levelsFor,
  matchTypesFor,
  presetDestination,
  type CampaignOption,
  type Level,
  type Mode,
  type ShownMatch,
  type TermResult,
} from './harvestModel';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Stack.css';

interface Props {
  mode: Mode;
  rows: SearchTermRow[];
  accountId: string;
  campaigns: CampaignOption[];
  currency: string | null;
  bid: string;
  onBid: (bid: string) => void;
  /** After a batch: the selection is cleared. */
  onDone: () => void;
  onClose: () => void;
}

function resultOf(error: unknown): TermResult {
  const body = isApiError(error)
    ? (error.responseBody as { status?: unknown } | undefined)
    : undefined;
  const message = serverMessage(error) ?? (error instanceof Error ? error.message : String(error));
  return body?.status === 'unknown' ? { kind: 'unknown', message } : { kind: 'failed', message };
}

export function HarvestDialog(p: Props) {
  const { t } = useTranslation('searchterm');
  const client = useQueryClient();
  const terms = useMemo(() => distinctTerms(p.rows), [p.rows]);
  const offered = useMemo(() => destinationCampaigns(p.campaigns, p.mode), [p.campaigns, p.mode]);
  const preset = useMemo(() => presetDestination(p.rows), [p.rows]);

  const [campaignId, setCampaignId] = useState<string | null>(preset.campaignId);
  const [level, setLevel] = useState<Level>('adgroup');
  const [adGroupId, setAdGroupId] = useState<string | null>(preset.adGroupId);
  const [match, setMatch] = useState<ShownMatch>('exact');
  const [confirmed, setConfirmed] = useState(false);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState<HarvestBody[] | null>(null);
  const [results, setResults] = useState<Record<string, TermResult>>({});
  // Cleared on unmount: a batch still running writes nothing more and sends no further term.
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const destination = offered.find((c) => c.id === campaignId) ?? null;
  const groups = useQuery({
    queryKey: ['ads', searchTermKeys.destinationGroups, campaignId],
    enabled: Boolean(campaignId) && level === 'adgroup',
    queryFn: () =>
      childApi.list('ad-groups', [
        ['accountId', p.accountId],
        ['campaignId', campaignId],
      ]),
  });
  const groupRows = (groups.data ?? []).filter((g) => g.state !== 'archived');
  const groupIds = groupRows.map((g) => String(g.id));

  const locked = sending || sent !== null;
  const ready = canSend(
    { mode: p.mode, campaignId, level, adGroupId, bid: p.bid, confirmed },
    p.campaigns,
    groupIds,
    { currency: p.currency, hasResults: sent !== null, termCount: terms.length },
  );
  // Any change of what would be sent takes the confirmation back.
  const change =
    <T,>(set: (v: T) => void) =>
    (v: T) => {
      set(v);
      setConfirmed(false);
    };

  const sendOne = async (body: HarvestBody) => {
    let result: TermResult;
    try {
      const answer = await searchTermsApi.harvest(body);
      result = answer?.harvested ? { kind: 'succeeded' } : { kind: 'exists' };
    } catch (e) {
      result = resultOf(e);
    }
    if (alive.current) setResults((r) => ({ ...r, [body.searchTerm]: result }));
    return result;
  };

  const finish = async () => {
    await client.invalidateQueries({
      predicate: (q) => typeof q.queryKey[0] === 'string' && q.queryKey[0].startsWith('ads'),
    });
  };

  const submit = async () => {
    if (!destination) return;
    const bodies = batchBodies(terms, {
      mode: p.mode,
      campaignId: destination.id,
      level,
      adGroupId,
      bid: p.bid,
      confirmed,
      match,
      campaignType: destination.campaignType,
    });
    setSending(true);
    setSent(bodies);
    for (const body of bodies) {
      if (!alive.current) return; // the scope changed or the view closed: send nothing more
      await sendOne(body);
    }
    if (!alive.current) return;
    setSending(false);
    setConfirmed(false);
    p.onDone();
    await finish();
  };

  // Checking a lost answer repeats the term's own request and key: it never creates a second one.
  const check = async (body: HarvestBody) => {
    setSending(true);
    await sendOne(body);
    if (!alive.current) return;
    setSending(false);
    await finish();
  };

  const resultText = (r: TermResult) =>
    r.kind === 'succeeded'
      ? t('succeeded')
      : r.kind === 'exists'
        ? t('already_exists_skipped')
        : r.kind === 'unknown'
          ? t('outcome_unknown', { error: r.message })
          : t('action_failed', { error: r.message });
  const preview = [
    destination?.campaignName ?? t('no_destination_campaign_selected'),
    level === 'campaign' ? t('entire_campaign') : (adGroupId ?? t('no_ad_group_selected')),
    t(match),
  ].join(' / ');
  const title = `${t(p.mode === 'target' ? 'add_as_target' : 'add_as_negative')} · ${t('destination_and_preview')}`;

  return (
    <Modal
      opened
      onClose={() => !sending && p.onClose()}
      closeOnClickOutside={!sending}
      closeOnEscape={!sending}
      withCloseButton={!sending}
      size="xl"
      title={title}
      data-testid="harvest-dialog"
    >
      <Stack gap="sm">
        <Select
          label={t('destination_campaign')}
          data={offered.map((c) => ({ value: c.id, label: c.campaignName }))}
          value={campaignId}
          onChange={change((v: string | null) => {
            setCampaignId(v);
            setAdGroupId(null);
          })}
          disabled={locked}
          searchable
          data-testid="harvest-destination"
        />
        <Select
          label={t('target_level')}
          data={levelsFor(p.mode).map((l) => ({
            value: l,
            label: t(l === 'adgroup' ? 'ad_group' : 'entire_campaign'),
          }))}
          value={level}
          onChange={change((v: string | null) => setLevel((v as Level | null) ?? 'adgroup'))}
          disabled={locked}
          allowDeselect={false}
          data-testid="harvest-level"
        />
        {level === 'adgroup' && (
          <Select
            label={t('destination_ad_group')}
            data={groupRows.map((g) => ({
              value: String(g.id),
              label: typeof g.name === 'string' ? g.name : String(g.id),
            }))}
            value={adGroupId}
            onChange={change(setAdGroupId)}
            disabled={locked || !campaignId}
            searchable
            data-testid="harvest-ad-group"
          />
        )}
        {groups.isError && (
          <Alert color="red">
            {t('could_not_load_destination_ad_groups_retry')}{' '}
            <Button size="xs" variant="subtle" onClick={() => void groups.refetch()}>
              {t('retry')}
            </Button>
          </Alert>
        )}
        <Select
          label={t('match_type')}
          data={matchTypesFor(p.mode).map((m) => ({ value: m, label: t(m) }))}
          value={match}
          onChange={change((v: string | null) => setMatch((v as ShownMatch | null) ?? 'exact'))}
          disabled={locked}
          allowDeselect={false}
          data-testid="harvest-match"
        />
        {p.mode === 'target' && (
          <TextInput
            label={t('custom_bid', { currency: p.currency ?? '—' })}
            value={p.bid}
            onChange={(e) => change(p.onBid)(e.currentTarget.value)}
            disabled={locked}
            inputMode="decimal"
            data-testid="harvest-bid"
          />
        )}
        {p.mode === 'negative' && level === 'campaign' && (
          <Alert color="yellow">
            {t('negatives_will_apply_to_the_entire_destination_campaign')}
          </Alert>
        )}
        <Text size="sm" data-testid="harvest-count">
          {terms.length}
          {t('terms_1_destination_1_match_type')}
          {terms.length}
          {t(
            'actions_duplicate_terms_in_this_selection_have_been_removed_the_server_checks_for_exi',
          )}
        </Text>
        <ul className="talvex-harvest-terms" data-testid="harvest-terms">
          {terms.map((term) => {
            const r = results[term];
            const body = sent?.find((b) => b.searchTerm === term);
            return (
              <li key={term} data-testid="harvest-term" data-result={r?.kind ?? ''}>
                <span>{term}</span>
                <span>
                  {r ? resultText(r) : sent ? '…' : preview}
                  {r?.kind === 'unknown' && body && (
                    <Button
                      size="compact-xs"
                      variant="subtle"
                      ml="xs"
                      disabled={sending}
                      onClick={() => void check(body)}
                    >
                      {t('check_again')}
                    </Button>
                  )}
                </span>
              </li>
            );
          })}
        </ul>
        <Checkbox
          label={t('i_have_checked_the_account_destination_match_type_and_all_actions_above')}
          checked={confirmed}
          onChange={(e) => setConfirmed(e.currentTarget.checked)}
          disabled={locked}
          data-testid="harvest-confirm"
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={p.onClose} disabled={sending}>
            {t('close')}
          </Button>
          <Button
            onClick={() => void submit()}
            disabled={!ready}
            loading={sending}
            data-testid="harvest-submit"
          >
            {t('confirm_submission')} {terms.length} {t('items')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
