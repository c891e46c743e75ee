// The rule editor: new, from a template, or an edit of a disabled rule. Saving runs the three
// checks in order and keeps the rule disabled in simulation.
import { Button, Group, Modal, NumberInput, Select, Stack, Text, TextInput } from '@mantine/core';
import { useState } from 'react';
import type { AutomationRule, Backtest } from '../../foundation/api/catalogue';
import { automationApi } from '../../foundation/api/catalogue';
import { useTranslation } from '../../foundation/i18n';
import { errorText, toast } from '../../foundation/notifications/toast';
import { BacktestView } from './BacktestView';
import {
  ACTIONS,
  addCondition,
  canAddCondition,
  checkDraft,
  definitionOf,
  isBidAction,
  METRICS,
  OPERATORS,
  PERIODS,
  SCOPES,
  type Draft,
} from './model';

export interface EditorProps {
  draft: Draft;
  rule: AutomationRule | null; // null: a new rule
  accountId: string;
  currency: string;
  campaigns: { id: string; campaignName: string }[];
  canBacktest: boolean;
  onClose: () => void;
  onSaved: () => void;
}

export function RuleEditor({
  draft: initial,
  rule,
  accountId,
  currency,
  campaigns,
  canBacktest,
  onClose,
  onSaved,
}: EditorProps) {
  const { t } = useTranslation('automation');
  const { t: ui } = useTranslation('ui');
  const [d, setD] = useState<Draft>(initial);
  const [saving, setSaving] = useState(false);
  const [backtest, setBacktest] = useState<Backtest | null>(null);
  const set = (patch: Partial<Draft>) => setD((x) => ({ ...x, ...patch }));
  const setGuard = (key: keyof Draft['protection'], value: string | number) =>
    setD((x) => ({ ...x, protection: { ...x.protection, [key]: String(value) } }));
  const label = (group: string, key: string) => {
    const text = t(`${group}.${key}`);
    return text === `${group}.${key}` ? key : text;
  };

  async function save() {
    const problem = checkDraft(d);
    if (problem) {
      toast.error(problem.startsWith('toast.') ? t(problem) : ui(problem));
      return;
    }
    setSaving(true);
    try {
      if (rule) {
        await toast.promise(
          automationApi.update(rule.id, {
            definition: definitionOf(d),
            expectedVersion: rule.updatedAt,
          }),
          {
            loading: t('editor.saving'),
            success: t('editor.saved'),
            error: (e) => errorText(e),
          },
        );
      } else {
        await toast.promise(automationApi.create(definitionOf(d, accountId)), {
          loading: t('toast.creating'),
          success: t('toast.created'),
          error: (e) => t('toast.failed', { msg: errorText(e) }),
        });
      }
      onSaved();
    } catch {
      // the toast told the user; the editor stays open
    } finally {
      setSaving(false);
    }
  }

  async function runBacktest() {
    const problem = checkDraft(d);
    if (problem) {
      toast.error(problem.startsWith('toast.') ? t(problem) : ui(problem));
      return;
    }
    try {
      setBacktest(await automationApi.backtestDraft(accountId, definitionOf(d, accountId), 14));
    } catch (e) {
      toast.error(t('toast.failed', { msg: errorText(e) }));
    }
  }

  const bid = isBidAction(String(d.action));
  const numberField = (key: keyof Draft['protection'], text: string) => (
    <NumberInput
      key={key}
      label={text}
      value={d.protection[key]}
      onChange={(v) => setGuard(key, v)}
      min={0}
      decimalScale={2}
    />
  );
  return (
    <Modal
      opened
      onClose={() => !saving && onClose()}
      title={rule ? t('editor.title') : ui('new_rule')}
      size="lg"
    >
      <Stack gap="sm">
        {rule && <Text size="sm">{t('editor.notice')}</Text>}
        <TextInput
          label={t('modal.ruleNameLabel')}
          value={d.name}
          onChange={(e) => set({ name: e.currentTarget.value })}
          maxLength={128}
          data-testid="rule-name"
        />
        <Select
          label={t('guards.campaign')}
          value={d.campaignId}
          onChange={(v) => set({ campaignId: v ?? '', campaignIds: undefined })}
          data={[
            { value: '', label: t('guards.allCampaigns') },
            ...campaigns.map((c) => ({ value: c.id, label: c.campaignName })),
          ]}
          searchable
        />
        <Group grow>
          <Select
            label={t('modal.scopeLabel')}
            value={String(d.scopeKind)}
            onChange={(v) => v && set({ scopeKind: v })}
            data={SCOPES.map((s) => ({ value: s, label: label('scopes', s) }))}
          />
          <Select
            label={t('modal.actionKindLabel')}
            value={String(d.action)}
            onChange={(v) => v && set({ action: v })}
            data={ACTIONS.map((a) => ({ value: a, label: label('actions', a) }))}
          />
        </Group>
        <Group grow>
          <Select
            label={t('modal.metricLabel')}
            value={d.metric}
            onChange={(v) => v && set({ metric: v as Draft['metric'] })}
            data={METRICS.map((m) => ({ value: m, label: label('metrics', m) }))}
          />
          <Select
            label={t('modal.operatorLabel')}
            value={d.operator}
            onChange={(v) => v && set({ operator: v as Draft['operator'] })}
            data={OPERATORS.map((o) => ({ value: o, label: label('ops', o) }))}
          />
          <TextInput
            label={t('modal.thresholdLabel')}
            value={d.threshold}
            onChange={(e) => set({ threshold: e.currentTarget.value })}
            data-testid="rule-threshold"
          />
          <TextInput
            label={t('modal.periodDaysLabel')}
            value={d.periodDays}
            onChange={(e) => set({ periodDays: e.currentTarget.value })}
            list="rule-periods"
            data-testid="rule-period"
          />
          <datalist id="rule-periods">
            {PERIODS.map((p) => (
              <option key={p} value={p} />
            ))}
          </datalist>
        </Group>
        <Group align="end">
          <Select
            label={t('guards.combine')}
            value={d.combinator}
            onChange={(v) => v && set({ combinator: v as Draft['combinator'] })}
            data={[
              { value: 'all', label: t('guards.all') },
              { value: 'any', label: t('guards.any') },
            ]}
          />
          <Button
            variant="default"
            disabled={!canAddCondition(d)}
            onClick={() => setD(addCondition(d))}
          >
            {t('guards.addCondition')}
          </Button>
        </Group>
        {d.extra.length > 0 && (
          <Group gap="xs" data-testid="rule-extra-conditions">
            {d.extra.map((c, i) => (
              <Button
                key={i}
                size="xs"
                variant="light"
                onClick={() => set({ extra: d.extra.filter((_, j) => j !== i) })}
              >
                {label('metrics', c.metric)} {label('ops', c.operator)} {c.threshold} ×
              </Button>
            ))}
          </Group>
        )}
        {bid && (
          <TextInput
            label={d.action === 'adjust_bid' ? t('guards.targetBid') : t('guards.changePercent')}
            value={d.value}
            onChange={(e) => set({ value: e.currentTarget.value })}
            data-testid="rule-value"
          />
        )}
        <Group grow>
          {numberField('minClicks', t('guards.minClicks'))}
          {numberField('minSpend', `${t('guards.minSpend')} (${currency})`)}
          {numberField('cooldownHours', t('guards.cooldownHours'))}
          {numberField('maxChanges', t('guards.maxChanges'))}
        </Group>
        {bid && (
          <Group grow>
            {numberField('minBid', t('guards.minBid'))}
            {numberField('maxBid', t('guards.maxBid'))}
            {numberField('maxAdjustmentPct', t('guards.maxAdjustmentPct'))}
          </Group>
        )}
        {backtest && <BacktestView result={backtest} />}
        <Group justify="flex-end">
          {canBacktest && (
            <Button variant="default" onClick={runBacktest}>
              {t('backtest.run')}
            </Button>
          )}
          <Button variant="default" onClick={onClose} disabled={saving}>
            {ui('cancel')}
          </Button>
          <Button onClick={save} loading={saving} data-testid="rule-save">
            {rule ? t('modal.save') : t('modal.create')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
