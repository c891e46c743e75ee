// The alert rule dialog: a new rule starts from the defaults, an edited one from the defaults
// overlaid with every loaded field. Any change unticks the confirmation.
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
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { serverMessage } from '../../foundation/api';
import { alertApi, alertKeys, type AlertRule } from '../../foundation/api/catalogue';
import {
  canSaveRule,
  formOf,
  LEVELS,
  metricLabel,
  METRICS,
  OPERATOR_LABELS,
  OPERATORS,
  ruleBody,
  WINDOW_DAYS,
  type RuleForm,
} from './model';

export function RuleDialog({
  rule,
  accountId,
  onClose,
}: {
  rule: AlertRule | null;
  accountId: string;
  onClose: () => void;
}) {
  const { t } = useTranslation('ui');
  const client = useQueryClient();
  const [form, setForm] = useState<RuleForm>(() => formOf(rule));
  const [confirmed, setConfirmed] = useState(false);
  const change = (patch: Partial<RuleForm>) => {
    setForm((f) => ({ ...f, ...patch }));
    setConfirmed(false);
  };
  const save = useMutation({
    mutationFn: () => {
      const body = ruleBody(form, accountId);
      return rule ? alertApi.update(rule.id, body) : alertApi.create(body);
    },
    onSuccess: async () => {
      onClose();
      await client.invalidateQueries({ queryKey: alertKeys.configs });
    },
  });
  return (
    <Modal
      opened
      title={t(rule ? 'edit_alert' : 'new_alert')}
      onClose={() => !save.isPending && onClose()}
      closeOnClickOutside={!save.isPending}
      closeOnEscape={!save.isPending}
    >
      <Stack gap="sm">
        <TextInput
          label={t('rule_name')}
          maxLength={200}
          value={form.ruleName}
          onChange={(e) => change({ ruleName: e.currentTarget.value })}
        />
        <Select
          label={t('metric')}
          data={METRICS.map((m) => ({ value: m, label: metricLabel(m, t) }))}
          value={form.metric}
          onChange={(v) => v && change({ metric: v })}
          allowDeselect={false}
        />
        <Select
          label={t('comparison')}
          data={OPERATORS.map((o) => ({ value: o, label: t(OPERATOR_LABELS[o]) }))}
          value={form.operator}
          onChange={(v) => v && change({ operator: v })}
          allowDeselect={false}
        />
        <TextInput
          label={t('threshold')}
          description={t('enter_ratios_as_decimals_for_30_acos_enter_0_30')}
          inputMode="decimal"
          value={String(form.threshold)}
          onChange={(e) => change({ threshold: e.currentTarget.value })}
        />
        <Select
          label={t('lookback_window')}
          data={WINDOW_DAYS.map((d) => ({ value: String(d * 24), label: `${d}${t('days')}` }))}
          value={String(form.windowHours)}
          onChange={(v) => v && change({ windowHours: Number(v) })}
          allowDeselect={false}
        />
        <Select
          label={t('severity')}
          data={LEVELS.map((l) => ({ value: l, label: t(l) }))}
          value={form.level}
          onChange={(v) => v && change({ level: v })}
          allowDeselect={false}
        />
        <Checkbox
          label={t('enable_alert')}
          checked={form.enabled}
          onChange={(e) => change({ enabled: e.currentTarget.checked })}
        />
        <Text size="sm" c="dimmed">
          {t(
            'notifications_appear_in_the_app_rules_are_evaluated_hourly_and_create_tasks_when_trig',
          )}
        </Text>
        <Checkbox
          label={t('i_have_checked_the_account_conditions_lookback_window_and_enabled_status')}
          checked={confirmed}
          onChange={(e) => setConfirmed(e.currentTarget.checked)}
        />
        {save.isError && (
          <Alert color="red">{serverMessage(save.error) ?? (save.error as Error).message}</Alert>
        )}
        <Group justify="flex-end">
          <Button variant="default" disabled={save.isPending} onClick={onClose}>
            {t('cancel')}
          </Button>
          <Button
            disabled={!canSaveRule(form, confirmed)}
            loading={save.isPending}
            onClick={() => save.mutate()}
          >
            {t('save_alert')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
