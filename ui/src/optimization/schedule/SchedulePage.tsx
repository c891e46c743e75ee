// "/schedule": dayparting plans of the scope's account. A plan controls one campaign by weekly
// slots in the marketplace's zone; the server acts once per slot. Saving keeps a plan disabled;
// a plan whose last execution is pending or unknown can neither be edited nor enabled until it is
// reconciled with Amazon.
import {
  Alert,
  Badge,
  Button,
  Checkbox,
  Group,
  Loader,
  Modal,
  NumberInput,
  Select,
  Stack,
  Table,
  Tabs,
  Text,
  TextInput,
} from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { serverMessage } from '../../foundation/api';
import {
  daypartingApi,
  daypartingKeys,
  daypartingQueries,
  type DaypartingPlan,
  type DaypartingSlot,
} from '../../foundation/api/catalogue';
import { useAccess } from '../../foundation/access';
import { CommandBar, PageFrame, PageHeading, Panel, LoadError } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import {
  ACTION_KEYS,
  addSlot,
  cellView,
  DAY_KEYS,
  editFromCell,
  GRID_DAYS,
  HOURS,
  INITIAL_FORM,
  isSlotModel,
  isUncertain,
  localWeekHour,
  nextSlot,
  slotsValid,
  type SlotForm,
} from './slots';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Checkbox.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/NumberInput.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/CloseButton.css';
import './schedule.css';

type View = 'week' | 'slots' | 'objects' | 'history';
const MANAGE = 'ads:dayparting:manage';
const HISTORY_ACTIONS: Record<string, string> = {
  ...ACTION_KEYS,
  update_budget: ACTION_KEYS.budget,
};

const errorText = (error: unknown, fallback: string) =>
  serverMessage(error) ?? (error instanceof Error ? error.message : fallback);

function SlotTable({
  slots,
  zone,
  currency,
  onRemove,
}: {
  slots: readonly DaypartingSlot[];
  zone: string;
  currency: string;
  onRemove?: (index: number) => void;
}) {
  const { t } = useTranslation('ui');
  return (
    <Table aria-label={t('dayparting_time_slots')} striped>
      <Table.Thead>
        <Table.Tr>
          <Table.Th>{t('time_slot')}</Table.Th>
          <Table.Th>{t('action_142')}</Table.Th>
          <Table.Th>{t('value')}</Table.Th>
          <Table.Th>{t('time_zone')}</Table.Th>
          <Table.Th>{t('actions')}</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {slots.length === 0 && (
          <Table.Tr>
            <Table.Td colSpan={5}>{t('no_time_slots_configured')}</Table.Td>
          </Table.Tr>
        )}
        {slots.map((s, i) => (
          <Table.Tr key={`${s.day}-${s.start}-${s.end}-${i}`}>
            <Table.Td>
              {t(DAY_KEYS[s.day] ?? 'sun')} {s.start}:00–{s.end}:00
            </Table.Td>
            <Table.Td>{t(ACTION_KEYS[s.action])}</Table.Td>
            <Table.Td>{s.action === 'budget' ? `${s.amount} ${currency}` : '—'}</Table.Td>
            <Table.Td>{zone}</Table.Td>
            <Table.Td>
              {onRemove ? (
                <Button size="compact-xs" variant="subtle" onClick={() => onRemove(i)}>
                  {t('remove')}
                </Button>
              ) : (
                '—'
              )}
            </Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

function WeekGrid({
  plan,
  canPress,
  onPress,
}: {
  plan: DaypartingPlan;
  canPress: boolean;
  onPress: (day: number, hour: number) => void;
}) {
  const { t } = useTranslation('ui');
  const slots = plan.schedule.slots;
  return (
    <div className="dp-grid" role="grid" aria-label={t('week_view')}>
      <div role="row" style={{ display: 'contents' }}>
        <div className="dp-grid-head" role="columnheader" />
        {HOURS.map((h) => (
          <div key={h} className="dp-grid-head" role="columnheader">
            {h}
          </div>
        ))}
      </div>
      {GRID_DAYS.map((day) => (
        <div key={day} role="row" style={{ display: 'contents' }}>
          <div className="dp-grid-head" role="rowheader">
            {t(DAY_KEYS[day])}
          </div>
          {HOURS.map((hour) => {
            const view = cellView(slots, day, hour);
            const action = t(view.actionKey);
            return (
              <button
                key={hour}
                type="button"
                role="gridcell"
                className="dp-cell"
                data-tint={view.tint}
                title={`${t(DAY_KEYS[day])} ${hour}:00 ${action}`}
                aria-label={`${t(DAY_KEYS[day])} ${hour}${t('h')}${action}`}
                disabled={!canPress}
                onClick={() => onPress(day, hour)}
              >
                {view.textKey ? t(view.textKey) : view.text}
              </button>
            );
          })}
        </div>
      ))}
    </div>
  );
}

interface EditorState {
  plan: DaypartingPlan | null; // null: a new plan
  name: string;
  campaignId: string | null;
  slots: DaypartingSlot[];
  form: SlotForm;
}

function PlanEditor({
  state,
  setState,
  campaigns,
  zone,
  currency,
  accountId,
  onClose,
  onSaved,
}: {
  state: EditorState;
  setState: (s: EditorState) => void;
  campaigns: { value: string; label: string }[];
  zone: string | null;
  currency: string;
  accountId: string;
  onClose: () => void;
  onSaved: (plan: DaypartingPlan) => void;
}) {
  const { t } = useTranslation('ui');
  const [status, setStatus] = useState('');
  const save = useMutation({
    mutationFn: () => {
      const body = {
        planName: state.name,
        campaignId: state.campaignId ?? '',
        accountId,
        slots: state.slots,
      };
      return state.plan
        ? daypartingApi.update(state.plan.id, { ...body, expectedVersion: state.plan.updatedAt })
        : daypartingApi.create(body);
    },
    onSuccess: onSaved,
    onError: (error) => setStatus(errorText(error, t('could_not_load_plans'))),
  });
  const form = state.form;
  const setForm = (patch: Partial<SlotForm>) => setState({ ...state, form: { ...form, ...patch } });
  const canSave =
    state.name.trim() !== '' &&
    !!state.campaignId &&
    state.slots.length > 0 &&
    slotsValid(state.slots);
  const add = () => {
    const result = addSlot(state.slots, form);
    if (!result.ok) {
      setStatus(t(result.error));
      return;
    }
    setStatus('');
    setState({ ...state, slots: result.slots });
  };
  return (
    <Modal
      opened
      onClose={() => !save.isPending && onClose()}
      title={t(state.plan ? 'edit_dayparting' : 'new_dayparting')}
      size="xl"
    >
      <Stack gap="sm">
        <Group grow align="flex-end">
          <TextInput
            label={t('plan_name')}
            value={state.name}
            onChange={(e) => setState({ ...state, name: e.currentTarget.value })}
          />
          <Select
            label={t('controlled_campaign')}
            data={campaigns}
            value={state.campaignId}
            searchable
            onChange={(v) => setState({ ...state, campaignId: v })}
          />
        </Group>
        <Text size="sm">
          {t('marketplace_time_zone_161')} {zone ?? t('not_synced')} ·{' '}
          {t('each_plan_controls_one_campaign')}
        </Text>
        <Group align="flex-end" wrap="wrap">
          <Select
            label={t('day_of_week')}
            w={110}
            data={DAY_KEYS.map((k, i) => ({ value: String(i), label: t(k) }))}
            value={String(form.day)}
            onChange={(v) => setForm({ day: Number(v ?? 1) })}
            allowDeselect={false}
          />
          <NumberInput
            label={t('start_hour')}
            w={90}
            min={0}
            max={23}
            value={form.start}
            onChange={(v) => setForm({ start: String(v) })}
          />
          <NumberInput
            label={t('end_hour')}
            w={90}
            min={1}
            max={24}
            value={form.end}
            onChange={(v) => setForm({ end: String(v) })}
          />
          <Select
            label={t('action_142')}
            w={170}
            data={(['budget', 'pause', 'resume'] as const).map((a) => ({
              value: a,
              label: t(ACTION_KEYS[a]),
            }))}
            value={form.action}
            onChange={(v) => setForm({ action: (v ?? 'budget') as SlotForm['action'] })}
            allowDeselect={false}
          />
          <NumberInput
            label={`${t('daily_budget')} ${currency}`}
            w={140}
            min={0}
            disabled={form.action !== 'budget'}
            value={form.amount}
            onChange={(v) => setForm({ amount: String(v) })}
          />
          <Button variant="light" onClick={add}>
            {t('add_time_slot')}
          </Button>
        </Group>
        <SlotTable
          slots={state.slots}
          zone={zone ?? t('not_synced')}
          currency={currency}
          onRemove={(i) => setState({ ...state, slots: state.slots.filter((_, k) => k !== i) })}
        />
        {status && (
          <Text size="sm" c="red" role="status">
            {status}
          </Text>
        )}
        <Alert color="yellow">
          {t('saving_disables_this_plan_review_changed_slots_before_enabling_again')}
        </Alert>
        <Group justify="flex-end">
          <Button variant="default" disabled={save.isPending} onClick={onClose}>
            {t('cancel')}
          </Button>
          <Button disabled={!canSave} loading={save.isPending} onClick={() => save.mutate()}>
            {t('save_and_keep_disabled')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function StateDialog({
  plan,
  campaignName,
  onClose,
  onDone,
}: {
  plan: DaypartingPlan;
  campaignName: string;
  onClose: () => void;
  onDone: () => void;
}) {
  const { t } = useTranslation('ui');
  const [checked, setChecked] = useState(false);
  const [status, setStatus] = useState('');
  const enabling = !plan.isActive;
  const change = useMutation({
    mutationFn: () => daypartingApi.setState(plan.id, enabling, plan.updatedAt),
    onSuccess: onDone,
    onError: (error) => {
      setChecked(false);
      setStatus(errorText(error, ''));
    },
  });
  return (
    <Modal
      opened
      onClose={() => !change.isPending && onClose()}
      closeOnClickOutside={!change.isPending}
      withCloseButton={!change.isPending}
      title={t(enabling ? 'enable_dayparting' : 'disable_dayparting')}
    >
      <Stack gap="sm">
        <Text fw={600}>
          {plan.planName} · {campaignName}
        </Text>
        <Text size="sm">
          {plan.schedule.timezone ?? t('not_recorded')} · {plan.schedule.slots.length}{' '}
          {t('time_slots_173')}
        </Text>
        <Alert color={enabling ? 'blue' : 'yellow'}>
          {t(
            enabling
              ? 'once_enabled_the_current_matching_slot_may_execute_immediately_the_server_checks_for_'
              : 'disabling_does_not_restore_previous_budgets_or_campaign_status',
          )}
        </Alert>
        <Checkbox
          label={t('i_have_checked_the_controlled_object_time_zone_and_actions')}
          checked={checked}
          onChange={(e) => setChecked(e.currentTarget.checked)}
        />
        {status && (
          <Text size="sm" c="red" role="status">
            {status}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" disabled={change.isPending} onClick={onClose}>
            {t('cancel')}
          </Button>
          <Button disabled={!checked} loading={change.isPending} onClick={() => change.mutate()}>
            {t('confirm')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function HistoryView({
  accountId,
  scopeKey,
  nameOf,
}: {
  accountId: string;
  scopeKey: string;
  nameOf: (id: string) => string;
}) {
  const { t, i18n } = useTranslation('ui');
  const history = useQuery(daypartingQueries.history([scopeKey], accountId, true));
  if (history.isLoading) return <Loader size="sm" />;
  if (history.isError)
    return (
      <LoadError
        message={t('could_not_load_execution_history')}
        onRetry={() => history.refetch()}
      />
    );
  const rows = history.data ?? [];
  const when = new Intl.DateTimeFormat(i18n.language, { dateStyle: 'short', timeStyle: 'short' });
  return (
    <Table aria-label={t('dayparting_execution_history')} striped>
      <Table.Thead>
        <Table.Tr>
          <Table.Th>{t('time')}</Table.Th>
          <Table.Th>{t('object')}</Table.Th>
          <Table.Th>{t('action_142')}</Table.Th>
          <Table.Th>{t('result')}</Table.Th>
          <Table.Th>{t('notes')}</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {rows.length === 0 && (
          <Table.Tr>
            <Table.Td colSpan={5}>{t('no_execution_history')}</Table.Td>
          </Table.Tr>
        )}
        {rows.map((e) => (
          <Table.Tr key={e.id}>
            <Table.Td>{when.format(new Date(e.performedAt))}</Table.Td>
            <Table.Td>{nameOf(e.entityId)}</Table.Td>
            <Table.Td>
              {HISTORY_ACTIONS[e.action] ? t(HISTORY_ACTIONS[e.action]) : e.action}
            </Table.Td>
            <Table.Td>{e.afterData?.result || t('not_recorded_in_legacy_entry')}</Table.Td>
            <Table.Td>{e.afterData?.message || '—'}</Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

export default function SchedulePage() {
  const { t } = useTranslation('ui');
  const scope = useAdsScope();
  const access = useAccess();
  const client = useQueryClient();
  const accountId = scope.isScopeReady ? scope.scope.adAccountId : null;
  const canManage = access.hasAny(MANAGE);
  const currency = scope.scope.currency ?? scope.activeAccount?.currencyCode ?? '';
  const [view, setView] = useState<View>('week');
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [status, setStatus] = useState('');
  const [editor, setEditor] = useState<EditorState | null>(null);
  const [dialog, setDialog] = useState(false);

  const plans = useQuery(daypartingQueries.plans([scope.scopeKey], accountId));
  const campaignsQuery = useQuery(daypartingQueries.campaigns([scope.scopeKey], accountId));
  const campaigns = useMemo(() => campaignsQuery.data ?? [], [campaignsQuery.data]);
  const nameOf = (id: string) =>
    campaigns.find((c) => String(c.id) === String(id))?.campaignName ?? String(id);

  // A new account: nothing chosen, nothing open.
  useEffect(() => {
    setChosenId(null);
    setEditor(null);
    setDialog(false);
    setStatus('');
  }, [scope.scope.adAccountId]);

  const list = plans.data ?? [];
  const chosen = list.find((p) => p.id === chosenId) ?? null;
  const uncertain = isUncertain(chosen);

  const reconcile = useMutation({
    mutationFn: (plan: DaypartingPlan) => daypartingApi.reconcile(plan.id, plan.updatedAt),
    onSuccess: async (plan) => {
      await Promise.all([
        client.invalidateQueries({ queryKey: daypartingKeys.plans }),
        client.invalidateQueries({ queryKey: daypartingKeys.history }),
      ]);
      setStatus(
        plan.schedule?.lastExecution?.message ||
          t('platform_reconciliation_complete_the_plan_remains_disabled'),
      );
    },
    onError: (error) => setStatus(errorText(error, '')),
  });

  // Archived campaigns cannot be chosen, but a plan that controls one still shows it.
  const campaignOptions = campaigns
    .filter((c) => c.status !== 'archived' || String(c.id) === editor?.plan?.campaignId)
    .map((c) => ({ value: String(c.id), label: c.campaignName ?? String(c.id) }));
  const own = editor?.plan?.campaignId;
  if (own && !campaignOptions.some((o) => o.value === own))
    campaignOptions.push({ value: own, label: nameOf(own) });

  const openEditor = (plan: DaypartingPlan | null, fromCell?: { day: number; hour: number }) => {
    const slots = plan && isSlotModel(plan) ? plan.schedule.slots : [];
    const base: EditorState = {
      plan,
      name: plan?.planName ?? '',
      campaignId: plan?.campaignId ?? null,
      slots: [...slots],
      form: { ...INITIAL_FORM },
    };
    if (fromCell) {
      const edit = editFromCell(slots, fromCell.day, fromCell.hour);
      base.slots = edit.slots;
      base.form = edit.form;
    }
    setEditor(base);
  };

  if (!scope.isScopeReady || !accountId) {
    return (
      <PageFrame code="C03">
        <PageHeading
          title={t('dayparting_plan')}
          actions={<Button disabled>{t('new_plan')}</Button>}
        />
        <ScopeBar showReportingFilters={false} />
        <Panel>
          <Text>{t('select_an_ad_account_and_marketplace')}</Text>
        </Panel>
      </PageFrame>
    );
  }

  const zone = chosen?.schedule.timezone;
  const here = localWeekHour(zone);
  const upcoming =
    chosen && isSlotModel(chosen) ? nextSlot(chosen.schedule.slots, here.weekday, here.hour) : null;
  const planView = () => {
    if (!chosen) return <Text>{t('select_or_create_a_plan_to_configure_weekly_time_slots')}</Text>;
    if (!isSlotModel(chosen))
      return (
        <Alert color="yellow">
          {t(
            'this_legacy_plan_uses_a_different_schedule_format_reconfigure_it_in_the_editor_it_wil',
          )}
        </Alert>
      );
    if (view === 'slots')
      return (
        <SlotTable
          slots={chosen.schedule.slots}
          zone={zone ?? t('not_recorded')}
          currency={currency}
        />
      );
    return (
      <Stack gap="xs">
        {upcoming && (
          <Text size="sm" c="dimmed">
            {t('next_slot')}: {t(DAY_KEYS[upcoming.day])} {upcoming.start}:00–{upcoming.end}:00 ·{' '}
            {t(ACTION_KEYS[upcoming.action])}
          </Text>
        )}
        <WeekGrid
          plan={chosen}
          canPress={canManage && !uncertain}
          onPress={(day, hour) => openEditor(chosen, { day, hour })}
        />
      </Stack>
    );
  };

  return (
    <PageFrame code="C03">
      <PageHeading
        title={t('dayparting_plan')}
        actions={
          <Button disabled={!canManage} onClick={() => openEditor(null)}>
            {t('new_plan')}
          </Button>
        }
      />
      <ScopeBar showReportingFilters={false} />
      <Tabs
        value={view}
        onChange={(v) => setView((v ?? 'week') as View)}
        aria-label={t('dayparting_views')}
      >
        <Tabs.List>
          <Tabs.Tab value="week">{t('week_view')}</Tabs.Tab>
          <Tabs.Tab value="slots">{t('time_slots')}</Tabs.Tab>
          <Tabs.Tab value="objects">{t('controlled_objects')}</Tabs.Tab>
          <Tabs.Tab value="history">{t('execution_history')}</Tabs.Tab>
        </Tabs.List>
      </Tabs>
      <Text size="sm" c="dimmed">
        {t('uses_the_marketplace_time_zone_executes_once_at_the_first_match_in_each_slot_leaving_')}
      </Text>
      {status && (
        <Text size="sm" role="status">
          {status}
        </Text>
      )}
      {plans.isLoading ? (
        <Loader size="sm" />
      ) : plans.isError ? (
        <LoadError message={t('could_not_load_plans')} onRetry={() => plans.refetch()} />
      ) : view === 'history' ? (
        <Panel>
          <HistoryView accountId={accountId} scopeKey={scope.scopeKey} nameOf={nameOf} />
        </Panel>
      ) : (
        <>
          <CommandBar>
            <Select
              aria-label={t('select_dayparting_plan')}
              placeholder={t('select_a_plan')}
              data={list.map((p) => ({ value: p.id, label: p.planName }))}
              value={chosenId}
              onChange={setChosenId}
              w={280}
            />
            {chosen && (
              <>
                <Badge color={chosen.isActive ? 'green' : 'gray'}>
                  {t(chosen.isActive ? 'enabled' : 'disabled')}
                </Badge>
                <Text size="sm">{zone ?? t('time_zone_not_recorded_for_this_legacy_plan')}</Text>
                <Button
                  variant="default"
                  disabled={!canManage || uncertain}
                  onClick={() => openEditor(chosen)}
                >
                  {t('edit_time_slots')}
                </Button>
                {uncertain && (
                  <Button
                    color="orange"
                    disabled={!canManage}
                    loading={reconcile.isPending}
                    onClick={() => reconcile.mutate(chosen)}
                  >
                    {t('reconcile_platform_and_keep_disabled')}
                  </Button>
                )}
                {chosen.isActive ? (
                  <Button
                    variant="light"
                    color="yellow"
                    disabled={!canManage}
                    onClick={() => setDialog(true)}
                  >
                    {t('disable_plan')}
                  </Button>
                ) : (
                  <Button
                    variant="light"
                    disabled={
                      !canManage ||
                      uncertain ||
                      !isSlotModel(chosen) ||
                      chosen.schedule.slots.length === 0
                    }
                    onClick={() => setDialog(true)}
                  >
                    {t('enable_plan')}
                  </Button>
                )}
              </>
            )}
          </CommandBar>
          <Panel>
            {view === 'objects' ? (
              <Table aria-label={t('controlled_campaign')} striped>
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>{t('plan')}</Table.Th>
                    <Table.Th>{t('campaign')}</Table.Th>
                    <Table.Th>{t('marketplace_time_zone')}</Table.Th>
                    <Table.Th>{t('status')}</Table.Th>
                    <Table.Th>{t('latest_result')}</Table.Th>
                    <Table.Th>{t('actions')}</Table.Th>
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {list.length === 0 && (
                    <Table.Tr>
                      <Table.Td colSpan={6}>{t('no_plans')}</Table.Td>
                    </Table.Tr>
                  )}
                  {list.map((p) => (
                    <Table.Tr key={p.id}>
                      <Table.Td>{p.planName}</Table.Td>
                      <Table.Td>{nameOf(p.campaignId)}</Table.Td>
                      <Table.Td>{p.schedule.timezone ?? t('not_recorded')}</Table.Td>
                      <Table.Td>{t(p.isActive ? 'enable' : 'disabled')}</Table.Td>
                      <Table.Td>
                        {p.schedule.lastExecution?.message || t('not_executed_yet')}
                      </Table.Td>
                      <Table.Td>
                        <Button
                          size="compact-xs"
                          variant="subtle"
                          onClick={() => {
                            setChosenId(p.id);
                            setView('week');
                          }}
                        >
                          {t('view_time_slots')}
                        </Button>
                      </Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            ) : (
              planView()
            )}
          </Panel>
        </>
      )}
      {editor && (
        <PlanEditor
          state={editor}
          setState={setEditor}
          campaigns={campaignOptions}
          zone={scope.scope.timezone ?? scope.activeAccount?.timezone ?? null}
          currency={currency}
          accountId={accountId}
          onClose={() => setEditor(null)}
          onSaved={async (plan) => {
            setEditor(null);
            setChosenId(plan.id);
            setStatus(t('plan_saved_and_kept_disabled_check_the_time_slots_before_enabling'));
            await client.invalidateQueries({ queryKey: daypartingKeys.plans });
          }}
        />
      )}
      {dialog && chosen && (
        <StateDialog
          plan={chosen}
          campaignName={nameOf(chosen.campaignId)}
          onClose={() => setDialog(false)}
          onDone={async () => {
            setDialog(false);
            setStatus(
              t(
                'plan_status_updated_disabling_does_not_restore_previous_budgets_or_delivery_status',
              ),
            );
            await client.invalidateQueries({ queryKey: daypartingKeys.plans });
          }}
        />
      )}
    </PageFrame>
  );
}
