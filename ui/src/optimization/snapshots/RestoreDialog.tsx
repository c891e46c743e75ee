// "Compare and restore": the preview grouped by object (campaign first), changed rows by default,
// a search; rows chosen one by one, a confirmation box, then one result line per field. A result
// freezes the dialog until "preview again".
import {
  Alert,
  Badge,
  Button,
  Checkbox,
  Group,
  Loader,
  Modal,
  Stack,
  Switch,
  Table,
  Text,
  TextInput,
} from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invalidateAfter, serverMessage } from '../../foundation/api';
import {
  snapshotApi,
  snapshotEndpoints,
  snapshotQueries,
  type RestoreResult,
  type Snapshot,
} from '../../foundation/api/catalogue';
import {
  ENTITY_KIND_KEYS,
  entitiesOf,
  fieldLabel,
  fullTime,
  itemName,
  keyForPreview,
  keyForSelectionChange,
  previewBasis,
  restorability,
  restoreBody,
  resultChip,
  rowKey,
  selectable,
  valueText,
  visibleEntities,
  type KeyState,
  type Tone,
} from './model';

const TONE_COLOR: Record<Tone, string> = {
  success: 'green',
  warning: 'yellow',
  danger: 'red',
  muted: 'gray',
};
const newKey = () => crypto.randomUUID();

export function RestoreDialog({
  snapshot,
  scopeKey,
  zone,
  canRestore,
  onClose,
}: {
  snapshot: Snapshot;
  scopeKey: string;
  zone: string;
  canRestore: boolean;
  onClose: () => void;
}) {
  const { t, i18n } = useTranslation(['ui', 'snapshot']);
  const client = useQueryClient();
  const preview = useQuery(snapshotQueries.preview([scopeKey], snapshot.id));
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [checked, setChecked] = useState(false);
  const [result, setResult] = useState<RestoreResult | null>(null);
  const [status, setStatus] = useState('');
  const [search, setSearch] = useState('');
  const [showUnchanged, setShowUnchanged] = useState(false);
  const [key, setKey] = useState<KeyState>(() => ({ key: newKey(), basis: '' }));

  useEffect(() => {
    if (preview.data)
      setKey((k) => keyForPreview(k, previewBasis(snapshot.id, preview.data), newKey));
  }, [preview.data, snapshot.id]);

  const restore = useMutation({
    mutationFn: () => snapshotApi.restore(snapshot.id, restoreBody(preview.data!, chosen, key.key)),
    onSuccess: (answer) => {
      setResult(answer);
      setChecked(false);
      setStatus('');
      void invalidateAfter(client, snapshotEndpoints.restore);
    },
    onError: (error) => {
      setChecked(false);
      setStatus(
        t('ui:restore_unconfirmed', { error: serverMessage(error) ?? (error as Error).message }),
      );
    },
  });

  const frozen = result !== null || restore.isPending;
  const entities = useMemo(() => (preview.data ? entitiesOf(preview.data) : []), [preview.data]);
  const shown = useMemo(
    () => visibleEntities(entities, search, showUnchanged, t),
    [entities, search, showUnchanged, t],
  );
  const toggle = (k: string) => {
    const next = new Set(chosen);
    if (next.has(k)) next.delete(k);
    else next.add(k);
    setChosen(next);
    setChecked(false);
    setKey((s) => keyForSelectionChange(s, newKey));
  };
  const previewAgain = () => {
    setChecked(false);
    setResult(null);
    setStatus('');
    void preview.refetch();
  };

  return (
    <Modal
      opened
      size="90%"
      onClose={() => !restore.isPending && onClose()}
      closeOnClickOutside={!restore.isPending}
      closeOnEscape={!restore.isPending}
      withCloseButton={!restore.isPending}
      title={`${t('ui:compare_and_restore_294')} · ${preview.data?.campaignName ?? snapshot.snapshotName}`}
    >
      <Stack gap="sm" data-testid="restore-dialog">
        {preview.isLoading ? (
          <Loader size="sm" />
        ) : preview.isError ? (
          <Alert color="red">
            {serverMessage(preview.error) ?? (preview.error as Error).message}
          </Alert>
        ) : preview.data ? (
          <>
            <Text size="sm">
              {t('ui:current_synced_configuration_time')}{' '}
              {fullTime(preview.data.expectedVersion, zone, i18n.language)}
            </Text>
            {preview.data.accountUsable === false && (
              <Alert color="yellow">{t('snapshot:localOnlyNotice')}</Alert>
            )}
            <Group align="end">
              <TextInput
                label={t('snapshot:searchRows')}
                value={search}
                onChange={(e) => setSearch(e.currentTarget.value)}
              />
              <Switch
                label={t('snapshot:showUnchanged')}
                checked={showUnchanged}
                onChange={(e) => setShowUnchanged(e.currentTarget.checked)}
              />
            </Group>
            <Table aria-label={t('ui:restore_differences')} striped>
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>{t('ui:select')}</Table.Th>
                  <Table.Th>{t('ui:field')}</Table.Th>
                  <Table.Th>{t('ui:current_configuration')}</Table.Th>
                  <Table.Th>{t('ui:snapshot_configuration')}</Table.Th>
                  <Table.Th>{t('snapshot:amazonValue')}</Table.Th>
                  <Table.Th>{t('ui:restorability')}</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {shown.length === 0 && (
                  <Table.Tr>
                    <Table.Td colSpan={6}>{t('snapshot:noDifferences')}</Table.Td>
                  </Table.Tr>
                )}
                {shown.flatMap((e) => [
                  <Table.Tr key={`${e.kind}:${e.id}`} data-testid="restore-entity">
                    <Table.Td colSpan={6}>
                      <Text fw={600} size="sm">
                        {t(ENTITY_KIND_KEYS[e.kind])} · {e.name}
                      </Text>
                    </Table.Td>
                  </Table.Tr>,
                  ...e.rows.map((r) => {
                    const k = rowKey(e.kind, e.id, r.field);
                    const label = fieldLabel(r.field, t, e.kind);
                    return (
                      <Table.Tr key={k} data-testid="restore-row">
                        <Table.Td>
                          <Checkbox
                            aria-label={[
                              t('ui:restore_field'),
                              e.kind === 'campaign' ? '' : e.name,
                              label,
                            ]
                              .filter(Boolean)
                              .join(' ')}
                            checked={chosen.has(k)}
                            disabled={!selectable(r, frozen) || !canRestore}
                            onChange={() => toggle(k)}
                          />
                        </Table.Td>
                        <Table.Td>{label}</Table.Td>
                        <Table.Td>{valueText(r.current)}</Table.Td>
                        <Table.Td>{valueText(r.saved)}</Table.Td>
                        <Table.Td>{valueText(r.amazon)}</Table.Td>
                        <Table.Td>{restorability(r, t)}</Table.Td>
                      </Table.Tr>
                    );
                  }),
                ])}
              </Table.Tbody>
            </Table>
            <Checkbox
              label={`${t('ui:i_have_checked_the_account_campaign_and')}${chosen.size}${t('ui:fields_and_confirm_restoring_them')}`}
              checked={checked}
              disabled={frozen || chosen.size === 0}
              onChange={(e) => setChecked(e.currentTarget.checked)}
            />
          </>
        ) : null}
        {status && (
          <Text size="sm" c="red" role="status">
            {status}
          </Text>
        )}
        {result && (
          <Stack gap={4} data-testid="restore-result">
            {result.items.map((item, i) => {
              const chip = resultChip(item);
              const name = itemName(preview.data, item);
              return (
                <Group key={i} gap="xs" data-testid="restore-result-line">
                  <Badge color={TONE_COLOR[chip.tone]} variant="light">
                    {t(chip.key, { reason: item.message ?? '' })}
                  </Badge>
                  <Text size="sm">
                    {item.entityKind && item.entityKind !== 'campaign' ? `${name} · ` : ''}
                    {fieldLabel(item.field, t, item.entityKind ?? 'campaign')}
                  </Text>
                </Group>
              );
            })}
          </Stack>
        )}
        <Group justify="flex-end">
          <Button variant="default" disabled={restore.isPending} onClick={previewAgain}>
            {t('ui:preview_again')}
          </Button>
          <Button variant="default" disabled={restore.isPending} onClick={onClose}>
            {t('ui:close')}
          </Button>
          <Button
            disabled={
              !checked || chosen.size === 0 || result !== null || !canRestore || !preview.data
            }
            loading={restore.isPending}
            onClick={() => restore.mutate()}
          >
            {t('ui:confirm_restore')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
