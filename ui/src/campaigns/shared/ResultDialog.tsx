// The per-item result of a bulk change. It opens with the counts per outcome, lists every item by
// name in the order received (or only the problems), and lets the user check unconfirmed items
// against Amazon: a check only reads, it never sends the change again.
import { Badge, Button, Group, Modal, SegmentedControl, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { BulkItem } from '../../foundation/api/catalogue/bulk';
import type { ReconciledItem } from '../../foundation/api/catalogue/campaigns';
import { errorText } from '../../foundation/notifications/toast';
import {
  countOutcomes,
  isProblem,
  OUTCOMES,
  outcomeColor,
  outcomeOf,
  outcomeTextKey,
  settledItem,
} from './outcome';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/SegmentedControl.css';
import './shared.css';

export interface ResultDialogProps {
  items: readonly ReconciledItem[];
  /** Display names by id; items without one show their id only. */
  names?: ReadonlyMap<string, string>;
  onClose: () => void;
  /** Checks unconfirmed items; absent when the user may not. */
  check?: (ids: string[]) => Promise<ReconciledItem[]>;
  /** Called after a check changed local records. */
  onChecked?: () => void;
}

export function ResultDialog({
  items: initial,
  names,
  onClose,
  check,
  onChecked,
}: ResultDialogProps) {
  const { t } = useTranslation('scope');
  const { t: tc } = useTranslation('campaign');
  const [items, setItems] = useState<ReconciledItem[]>(() => initial.slice());
  const [onlyProblems, setOnlyProblems] = useState(false);
  const [checking, setChecking] = useState<ReadonlySet<string>>(new Set());
  const [checkError, setCheckError] = useState<string | null>(null);

  const counts = countOutcomes(items);
  const unknownIds = items.filter((i) => outcomeOf(i) === 'unknown').map((i) => i.id);
  const shown = onlyProblems ? items.filter((i) => isProblem(outcomeOf(i))) : items;

  const runCheck = async (ids: string[]) => {
    if (!check || ids.length === 0) return;
    setChecking((prev) => new Set([...prev, ...ids]));
    setCheckError(null);
    try {
      const answers = new Map((await check(ids)).map((a) => [a.id, a]));
      setItems((prev) =>
        prev.map((item) => {
          const a = answers.get(item.id);
          return a ? settledItem(item, a) : item;
        }),
      );
      onChecked?.();
    } catch (e) {
      setCheckError(errorText(e));
    } finally {
      setChecking((prev) => {
        const next = new Set(prev);
        for (const id of ids) next.delete(id);
        return next;
      });
    }
  };

  return (
    <Modal opened onClose={onClose} title={t('budget.results')} size="lg">
      <Stack gap="sm">
        <div className="talvex-result-counts" aria-label={tc('result.summary')}>
          {OUTCOMES.filter((o) => counts[o] > 0).map((o) => (
            <Badge key={o} variant="light" color={outcomeColor(o)} data-outcome-count={o}>
              {t(outcomeTextKey(o))}: {counts[o]}
            </Badge>
          ))}
        </div>
        <Group justify="space-between">
          <SegmentedControl
            size="xs"
            value={onlyProblems ? 'problems' : 'all'}
            onChange={(v) => setOnlyProblems(v === 'problems')}
            data={[
              { value: 'all', label: tc('result.showAll', { count: items.length }) },
              {
                value: 'problems',
                label: tc('result.onlyProblems', { count: items.length - counts.confirmed }),
              },
            ]}
          />
          {check && unknownIds.length > 0 && (
            <Button
              size="xs"
              variant="light"
              onClick={() => void runCheck(unknownIds)}
              loading={unknownIds.every((id) => checking.has(id))}
            >
              {tc('result.checkAll', { count: unknownIds.length })}
            </Button>
          )}
        </Group>
        {checkError && (
          <Text size="sm" c="red" role="alert">
            {checkError}
          </Text>
        )}
        <div className="talvex-change-lines" role="list" aria-label={t('budget.results')}>
          {shown.map((item) => (
            <ResultLine
              key={item.id}
              item={item}
              name={names?.get(item.id)}
              checking={checking.has(item.id)}
              onCheck={check ? () => void runCheck([item.id]) : undefined}
            />
          ))}
        </div>
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            {t('budget.close')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function ResultLine({
  item,
  name,
  checking,
  onCheck,
}: {
  item: ReconciledItem;
  name?: string;
  checking: boolean;
  onCheck?: () => void;
}) {
  const { t } = useTranslation('scope');
  const { t: tc } = useTranslation('campaign');
  const outcome = outcomeOf(item as BulkItem);
  const color = outcomeColor(outcome);
  return (
    <div
      className="talvex-result-item"
      role="listitem"
      data-item-id={item.id}
      data-outcome={outcome}
    >
      <div>
        <div>{name ?? item.id}</div>
        {name !== undefined && <div className="talvex-result-id">{item.id}</div>}
      </div>
      <Group gap="xs" wrap="nowrap">
        <span className="talvex-outcome" data-color={color}>
          {t(outcomeTextKey(outcome))}
        </span>
        {outcome === 'unknown' && onCheck && (
          <Button size="compact-xs" variant="light" onClick={onCheck} loading={checking}>
            {tc('result.checkAgain')}
          </Button>
        )}
      </Group>
      {item.reconcileResult && (
        <div className="talvex-result-error">{tc(`result.${item.reconcileResult}`)}</div>
      )}
      {item.error && <div className="talvex-result-error">{item.error}</div>}
    </div>
  );
}
