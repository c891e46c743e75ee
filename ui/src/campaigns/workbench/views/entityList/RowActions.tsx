// The last column of every entity list: edit, pause or enable, and archive, each behind a
// confirmation that cannot be dismissed while its request runs. Failures stay in the dialog.
import { Button, Group, Modal, NumberInput, Stack, Text, TextInput } from '@mantine/core';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { childApi, type ChildResource, type ChildRow } from '../../../../foundation/api/catalogue/childEntities';
import { serverMessage } from '../../../../foundation/api/request';
import { useAccess } from '../../../../foundation/access';
import { rowName, rowOffer, validBid, validName, type RowKind } from './rowRules';

export type { RowKind } from './rowRules';

type Action = 'edit' | 'toggle' | 'archive';

export function RowActions(p: {
  row: ChildRow;
  kind: RowKind;
  adType: 'sp' | 'sb' | 'sd';
  negative: boolean;
  resource: ChildResource;
  onDone: () => Promise<void> | void;
}) {
  const { t } = useTranslation('ui');
  const access = useAccess();
  const offer = rowOffer(p.kind, p.adType, p.negative, p.row.level);
  const [open, setOpen] = useState<Action | null>(null);
  if (offer.note) return <Text size="xs" c="dimmed">{t(offer.note)}</Text>;
  const archived = String(p.row.state ?? '').toLowerCase() === 'archived';
  const manage = access.hasAny(offer.scope.manage);
  const remove = access.hasAny(offer.scope.remove);
  const enabled = String(p.row.state ?? '').toLowerCase() === 'enabled';
  return (
    <Group gap={4} wrap="nowrap">
      {offer.edit && (
        <Button size="compact-xs" variant="subtle" disabled={archived || !manage} onClick={() => setOpen('edit')}>
          {t('edit')}
        </Button>
      )}
      {offer.toggle && (
        <Button size="compact-xs" variant="subtle" disabled={archived || !manage} onClick={() => setOpen('toggle')}>
          {enabled ? t('pause') : t('enable')}
        </Button>
      )}
      {offer.archive && (
        <Button
          size="compact-xs"
          variant="subtle"
          color="red"
          disabled={archived || !remove}
          onClick={() => setOpen('archive')}
        >
          {t('archive')}
        </Button>
      )}
      {open && (
        <Confirmation
          action={open}
          row={p.row}
          edit={offer.edit}
          enabled={enabled}
          resource={p.resource}
          onClose={() => setOpen(null)}
          onDone={p.onDone}
        />
      )}
    </Group>
  );
}

function Confirmation(p: {
  action: Action;
  row: ChildRow;
  edit: 'nameAndBid' | 'name' | 'bid' | null;
  enabled: boolean;
  resource: ChildResource;
  onClose: () => void;
  onDone: () => Promise<void> | void;
}) {
  const { t } = useTranslation('ui');
  const group = p.edit === 'nameAndBid' || p.edit === 'name';
  const [name, setName] = useState(String(p.row.name ?? ''));
  const [bid, setBid] = useState(String((group ? p.row.defaultBid : p.row.bid) ?? ''));
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const inFlight = useRef(false);

  const body = (): Record<string, unknown> | null => {
    if (p.action === 'toggle') return { state: p.enabled ? 'paused' : 'enabled' };
    const out: Record<string, unknown> = {};
    if (group) {
      const n = validName(name);
      if (!n) {
        setError(t('childEdit.invalidName'));
        return null;
      }
      out.name = n;
    }
    if (p.edit === 'nameAndBid' || p.edit === 'bid') {
      const b = validBid(bid);
      if (b === null) {
        setError(t('childEdit.invalidBid'));
        return null;
      }
      out[group ? 'defaultBid' : 'bid'] = b;
    }
    return out;
  };

  const confirm = async () => {
    if (inFlight.current) return;
    setError(null);
    const payload = p.action === 'archive' ? {} : body();
    if (payload === null) return;
    inFlight.current = true;
    setRunning(true);
    try {
      if (p.action === 'archive') await childApi.archive(p.resource, p.row.id);
      else await childApi.update(p.resource, p.row.id, payload);
      await p.onDone();
      p.onClose();
    } catch (e) {
      setError(serverMessage(e) ?? (e instanceof Error && e.message ? e.message : t('action_failed_refresh_and_check_the_result_before_trying_again')));
    } finally {
      inFlight.current = false;
      setRunning(false);
    }
  };

  const title =
    p.action === 'edit'
      ? t('edit_object')
      : p.action === 'archive'
        ? t('confirm_archive')
        : p.enabled
          ? t('confirm_pause')
          : t('confirm_enable');
  const notice =
    p.action === 'archive'
      ? t('archived_objects_cannot_be_enabled_again_archive_this_object')
      : p.action === 'toggle'
        ? p.enabled
          ? t('this_object_will_stop_serving_after_pausing')
          : t('eligible_ads_can_resume_delivery_after_enabling')
        : null;

  return (
    <Modal
      opened
      title={title}
      onClose={() => !running && p.onClose()}
      closeOnClickOutside={!running}
      closeOnEscape={!running}
      withCloseButton={!running}
    >
      <Stack gap="sm">
        <Text fw={500}>{rowName(p.row)}</Text>
        {notice && <Text size="sm">{notice}</Text>}
        {p.action === 'edit' && group && (
          <TextInput label={t('ad_group_name')} value={name} onChange={(e) => setName(e.currentTarget.value)} />
        )}
        {p.action === 'edit' && (p.edit === 'nameAndBid' || p.edit === 'bid') && (
          <NumberInput
            label={group ? t('default_bid') : t('bid')}
            value={bid}
            onChange={(v) => setBid(String(v))}
            hideControls
          />
        )}
        {error && (
          <Text size="sm" c="red" role="alert">
            {error}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" disabled={running} onClick={p.onClose}>
            {t('cancel')}
          </Button>
          <Button color={p.action === 'archive' ? 'red' : undefined} loading={running} onClick={() => void confirm()}>
            {t('confirm')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
