// Automation rules (/automation) and, narrowed to keyword bid rules, bid strategies (/bid-rules).
// A rule is saved disabled in simulation; going live is a confirmed second step; every change
// carries the rule's version; unknown outcomes are reconciled read-only in the history.
import {
  Badge,
  Button,
  Group,
  Loader,
  Stack,
  Switch,
  Table,
  Tabs,
  Text,
  UnstyledButton,
} from '@mantine/core';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Checkbox.css';
import '@mantine/core/styles/Drawer.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/NumberInput.css';
import '@mantine/core/styles/Pagination.css';
import '@mantine/core/styles/SegmentedControl.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Switch.css';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Text.css';
import { useEffect, useMemo, useState } from 'react';
import type { AutomationRule, Evaluation } from '../../foundation/api/catalogue';
import { automationApi } from '../../foundation/api/catalogue';
import { useAccess } from '../../foundation/access';
import { MISSING, formatDateTime, useTranslation } from '../../foundation/i18n';
import { errorText, toast } from '../../foundation/notifications/toast';
import { PageFrame, PageHeading, Panel } from '../../foundation/page';
import { ScopeBar } from '../../foundation/scope';
import { HistoryTab } from './HistoryTab';
import {
  actionTone,
  canChangeMode,
  conditionText,
  draftFromRule,
  draftFromTemplate,
  isBidAction,
  isBidStrategy,
  isLive,
  newDraft,
  nextEvaluation,
  TEMPLATES,
  type Draft,
  type PageMode,
} from './model';
import {
  BacktestDialog,
  DeleteDialog,
  ModeDialog,
  PreviewDialog,
  type ModeTarget,
} from './RuleDialogs';
import { RuleEditor } from './RuleEditor';
import { useRuleQueries } from './useRuleQueries';

const TONE_COLOR = { danger: 'red', success: 'green', warning: 'orange', neutral: 'gray' } as const;
type SortKey = 'name' | 'lastRun';

export default function AutomationPage({ mode = 'automation' }: { mode?: PageMode }) {
  const { t } = useTranslation('automation');
  const { t: ui } = useTranslation('ui');
  const access = useAccess();
  const [tab, setTab] = useState('rules');
  const q = useRuleQueries(tab);
  const { scope, accountId, ready } = q;
  const currency = scope.activeAccount?.currencyCode ?? '';
  const zone = scope.activeProfile?.timezone || scope.activeAccount?.timezone || 'UTC';
  const bidding = mode === 'bidding';
  const rights = {
    create: access.has('ads:automation:create'),
    manage: access.has('ads:automation:manage'),
    mode: access.has('ads:automation:manage') && access.has('ads:campaign:manage'),
    act: access.has('ads:automation:act'),
    remove: access.has('ads:automation:delete'),
  };

  const [editor, setEditor] = useState<{ draft: Draft; rule: AutomationRule | null } | null>(null);
  const [modeTarget, setModeTarget] = useState<ModeTarget | null>(null);
  const [preview, setPreview] = useState<Evaluation | null>(null);
  const [deleting, setDeleting] = useState<AutomationRule | null>(null);
  const [backtesting, setBacktesting] = useState<AutomationRule | null>(null);
  const [updating, setUpdating] = useState(false);
  const [sort, setSort] = useState<SortKey | null>(null);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  // Another account: nothing of the previous one stays open.
  useEffect(() => {
    setEditor(null);
    setModeTarget(null);
    setPreview(null);
    setDeleting(null);
    setBacktesting(null);
  }, [accountId]);

  const rules = useMemo(() => {
    const all = (q.rules.data ?? []).filter((r) => !bidding || isBidStrategy(r));
    if (sort === 'name') return [...all].sort((a, b) => a.ruleName.localeCompare(b.ruleName));
    if (sort === 'lastRun')
      return [...all].sort((a, b) => (b.lastRunAt ?? '').localeCompare(a.lastRunAt ?? ''));
    return all;
  }, [q.rules.data, bidding, sort]);
  const campaigns = q.campaigns.data ?? [];
  const campaignName = (id: string) => campaigns.find((c) => c.id === id)?.campaignName ?? id;
  const label = (group: string, key: string) => t(`${group}.${key}`, { defaultValue: key });

  async function evaluate(rule: AutomationRule) {
    try {
      const result = await toast.promise(automationApi.evaluate(rule.id), {
        loading: t('toast.evaluating'),
        success: t('toast.evaluating'),
        error: (e) => t('toast.failed', { msg: errorText(e) }),
      });
      toast.success(
        t('toast.evalResult', { affected: result.affectedCount, total: result.totalChecked }),
      );
      setPreview(result);
    } catch {
      // shown by the toast
    }
  }

  async function toggle(rule: AutomationRule) {
    if (!rule.isEnabled && isLive(rule)) {
      setModeTarget({ rule, mode: 'live', isEnabled: true });
      return;
    }
    setUpdating(true);
    try {
      await toast.promise(
        automationApi.update(rule.id, {
          isEnabled: !rule.isEnabled,
          expectedVersion: rule.updatedAt,
        }),
        {
          loading: ui('updating'),
          success: ui('updated'),
          error: (e) => errorText(e),
        },
      );
      await q.refreshRules();
    } catch {
      // shown by the toast
    } finally {
      setUpdating(false);
    }
  }

  const ruleRow = (r: AutomationRule) => {
    const p = r.action.params?.protection ?? {};
    const filter = r.scopeFilter ?? {};
    const bid = isBidAction(r.action.kind);
    const money = (v: number | undefined) =>
      v === undefined || v === null ? MISSING : `${v} ${currency}`;
    return (
      <Table.Tr key={r.id} data-testid="rule-row" data-rule={r.ruleName}>
        <Table.Td>{r.ruleName}</Table.Td>
        <Table.Td>
          <Badge variant="light">{label('scopes', r.scopeKind)}</Badge>
          <Text size="xs">
            {filter.campaignId
              ? `${t('summary.campaign')} ${campaignName(filter.campaignId)}`
              : filter.campaignIds?.length
                ? `${t('summary.campaign')} ${filter.campaignIds.map(campaignName).join(', ')}`
                : t('guards.allCampaigns')}
          </Text>
        </Table.Td>
        <Table.Td>{conditionText(r, (k) => t(k))}</Table.Td>
        <Table.Td>
          <Badge color={TONE_COLOR[actionTone(r.action.kind)]}>
            {label('actions', r.action.kind)}
          </Badge>
          <Text size="xs">{isLive(r) ? t('guards.live') : t('guards.simulation')}</Text>
        </Table.Td>
        <Table.Td>
          <div>
            {t('summary.clicks')} {p.minClicks ?? MISSING}
          </div>
          <div>
            {t('summary.spend')} {money(p.minSpend)}
          </div>
        </Table.Td>
        <Table.Td>
          <div>
            {t('summary.cooldown')} {p.cooldownHours ?? MISSING}
          </div>
          <div>
            {t('summary.maxObjects')} {p.maxChanges ?? MISSING}
          </div>
          {bid && (
            <>
              <div>
                {t('summary.change')} {p.maxAdjustmentPct ?? MISSING}%
              </div>
              <div>
                {t('summary.bounds')} {money(p.minBid)} – {money(p.maxBid)}
              </div>
            </>
          )}
        </Table.Td>
        <Table.Td>
          <Switch
            checked={r.isEnabled}
            disabled={!rights.manage || updating}
            onChange={() => toggle(r)}
            aria-label={ui('enable')}
            data-testid="rule-enable"
          />
        </Table.Td>
        <Table.Td>
          <div>{r.lastRunAt ? formatDateTime(r.lastRunAt, zone) : t('summary.never')}</div>
          <Text size="xs">
            {t(`summary.results.${r.lastRunStatus ?? 'none'}`, {
              defaultValue: r.lastRunStatus ?? '',
            })}
          </Text>
        </Table.Td>
        <Table.Td>
          {r.isEnabled ? (
            <>
              <div>{formatDateTime(nextEvaluation(now), zone)}</div>
              <Text size="xs">{t('summary.estimate')}</Text>
            </>
          ) : (
            t('summary.disabled')
          )}
        </Table.Td>
        <Table.Td>
          <Group gap={4} wrap="nowrap">
            <Button
              size="compact-xs"
              variant="default"
              disabled={!rights.manage || r.isEnabled}
              title={r.isEnabled ? t('editor.disableFirst') : t('editor.title')}
              onClick={() => setEditor({ draft: draftFromRule(r), rule: r })}
            >
              {t('editor.edit')}
            </Button>
            <Button
              size="compact-xs"
              variant="default"
              disabled={!rights.mode || !canChangeMode(r)}
              onClick={() =>
                setModeTarget(
                  isLive(r)
                    ? { rule: r, mode: 'dry_run', isEnabled: r.isEnabled }
                    : { rule: r, mode: 'live', isEnabled: true },
                )
              }
              data-testid="rule-mode"
            >
              {t('guards.executionMode')}
            </Button>
            <Button
              size="compact-xs"
              variant="default"
              disabled={!rights.act}
              onClick={() => evaluate(r)}
              data-testid="rule-preview"
            >
              {ui('preview_matches')}
            </Button>
            <Button
              size="compact-xs"
              variant="default"
              disabled={!rights.act}
              onClick={() => setBacktesting(r)}
              data-testid="rule-backtest"
            >
              {t('backtest.title')}
            </Button>
            <Button
              size="compact-xs"
              variant="subtle"
              color="red"
              disabled={!rights.remove}
              title={ui('delete_rule')}
              onClick={() => setDeleting(r)}
            >
              ×
            </Button>
          </Group>
        </Table.Td>
      </Table.Tr>
    );
  };

  const sortHeader = (key: SortKey, text: string) => (
    <UnstyledButton onClick={() => setSort(sort === key ? null : key)}>
      {text}
      {sort === key ? ' ↓' : ''}
    </UnstyledButton>
  );

  return (
    <PageFrame code={bidding ? 'C02' : 'C01'}>
      <PageHeading
        title={ui(bidding ? 'bidding_strategy' : 'automation_rules')}
        actions={
          <Button
            disabled={!ready || !rights.create}
            onClick={() => setEditor({ draft: newDraft(mode), rule: null })}
            data-testid="rule-new"
          >
            {ui(bidding ? 'new_strategy' : 'new_rule')}
          </Button>
        }
      />
      <ScopeBar showReportingFilters={false} />
      {!ready ? (
        <Text>{ui('select_an_ad_account_and_marketplace')}</Text>
      ) : (
        <Tabs
          value={tab}
          onChange={(v) => setTab(v ?? 'rules')}
          aria-label={ui('automation_views')}
        >
          <Tabs.List>
            <Tabs.Tab value="rules">{ui(bidding ? 'strategies' : 'rules')}</Tabs.Tab>
            <Tabs.Tab value="history">
              {ui(bidding ? 'execution_details' : 'execution_history')}
            </Tabs.Tab>
            {!bidding && <Tabs.Tab value="templates">{ui('templates')}</Tabs.Tab>}
          </Tabs.List>
          <Tabs.Panel value="rules" pt="sm">
            <Text size="sm">
              {ui(
                'new_rules_are_disabled_and_saved_in_simulation_mode_once_enabled_they_are_evaluated_o',
              )}
            </Text>
            <Panel title={ui(bidding ? 'strategy_list' : 'rule_list')}>
              {q.rules.isLoading ? (
                <Loader size="sm" />
              ) : q.rules.isError ? (
                <Group>
                  <Text c="red">{ui('could_not_load_rules')}</Text>
                  <Button variant="default" onClick={() => q.rules.refetch()}>
                    {ui('retry')}
                  </Button>
                </Group>
              ) : rules.length === 0 ? (
                <Text>
                  {ui(
                    bidding
                      ? 'no_strategies_create_a_strategy_to_configure_keyword_bids'
                      : 'no_rules_create_a_rule_or_start_from_a_template',
                  )}
                </Text>
              ) : (
                <Table>
                  <Table.Thead>
                    <Table.Tr>
                      <Table.Th>{sortHeader('name', ui('rule_name_323'))}</Table.Th>
                      <Table.Th>{t('summary.objects')}</Table.Th>
                      <Table.Th>{ui('conditions')}</Table.Th>
                      <Table.Th>{ui('action_142')}</Table.Th>
                      <Table.Th>{t('summary.sample')}</Table.Th>
                      <Table.Th>{t('summary.limits')}</Table.Th>
                      <Table.Th>{ui('enable')}</Table.Th>
                      <Table.Th>{sortHeader('lastRun', ui('last_execution_325'))}</Table.Th>
                      <Table.Th>{t('summary.next')}</Table.Th>
                      <Table.Th>{ui('actions')}</Table.Th>
                    </Table.Tr>
                  </Table.Thead>
                  <Table.Tbody>{rules.map(ruleRow)}</Table.Tbody>
                </Table>
              )}
            </Panel>
          </Tabs.Panel>
          <Tabs.Panel value="history" pt="sm">
            {tab === 'history' && (
              <HistoryTab
                executions={q.executions}
                currency={currency}
                canManage={rights.manage}
                onReconciled={() => {
                  void q.refreshExecutions();
                  void q.refreshRules();
                }}
              />
            )}
          </Tabs.Panel>
          {!bidding && (
            <Tabs.Panel value="templates" pt="sm">
              <Text fw={600}>{t('page.templateQuickCreate')}</Text>
              <Group align="stretch" mt="sm">
                {TEMPLATES.map((tpl) => (
                  <Panel
                    key={tpl.id}
                    title={t(`presets.${tpl.id}`)}
                    note={t(`presets.${tpl.id}Desc`)}
                    data-testid={`template-${tpl.id}`}
                  >
                    <Stack gap="xs">
                      <code>{`${tpl.metric} ${tpl.operator} ${tpl.threshold} → ${tpl.action}`}</code>
                      <Button
                        size="xs"
                        disabled={!rights.create}
                        onClick={() =>
                          setEditor({
                            draft: draftFromTemplate(tpl, t(`presets.${tpl.id}`)),
                            rule: null,
                          })
                        }
                      >
                        {ui('use_template')}
                      </Button>
                    </Stack>
                  </Panel>
                ))}
              </Group>
            </Tabs.Panel>
          )}
        </Tabs>
      )}
      {editor && (
        <RuleEditor
          draft={editor.draft}
          rule={editor.rule}
          accountId={accountId}
          currency={currency}
          campaigns={campaigns}
          canBacktest={rights.act}
          onClose={() => setEditor(null)}
          onSaved={() => {
            setEditor(null);
            void q.refreshRules();
          }}
        />
      )}
      {modeTarget && (
        <ModeDialog
          target={modeTarget}
          onPreview={() => evaluate(modeTarget.rule)}
          onClose={() => setModeTarget(null)}
          onDone={() => {
            setModeTarget(null);
            void q.refreshRules();
          }}
        />
      )}
      {preview && <PreviewDialog result={preview} onClose={() => setPreview(null)} />}
      {deleting && (
        <DeleteDialog
          rule={deleting}
          onClose={() => setDeleting(null)}
          onDone={() => {
            setDeleting(null);
            void q.refreshRules();
          }}
        />
      )}
      {backtesting && <BacktestDialog rule={backtesting} onClose={() => setBacktesting(null)} />}
    </PageFrame>
  );
}
