// Adds keywords (or negative keywords) through the keyword picker: one guarded creation per keyword
// and match type, one after another. The first failure stops the rest, so an unclear outcome is
// settled in the recovery panel before anything more is sent.
import { Alert, Button, Group, Modal, Select, Stack, Text, TextInput } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../../foundation/notifications/toast';
import { pickerApi } from '../../../pickers/api';
import { KeywordPicker, type KeywordPickerValue } from '../../../pickers/KeywordPicker';
import { keywordDrafts, titleSuggestions, type KeywordMatch } from '../../../pickers/keywordDrafts';
import type { ParentOption } from './parents';

export interface AddKeywordsProps {
  accountId: string;
  parent: 'campaignId' | 'adGroupId';
  options: ParentOption[];
  offered: readonly KeywordMatch[];
  /** Whether a bid and state are asked (not for negatives). */
  withBid: boolean;
  submit: (values: Record<string, unknown>) => Promise<unknown>;
  /** Opening is refused (a creation is pending); an open dialog stays to show its outcome. */
  disabled: boolean;
}

export function AddKeywordsButton(p: AddKeywordsProps) {
  const { t } = useTranslation('targeting');
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button size="xs" variant="light" disabled={p.disabled} onClick={() => setOpen(true)}>
        {t('picker.add')}
      </Button>
      {open && <AddKeywordsDialog {...p} onClose={() => setOpen(false)} />}
    </>
  );
}

function AddKeywordsDialog(p: AddKeywordsProps & { onClose: () => void }) {
  const { t } = useTranslation('targeting');
  const campaign = useTranslation('campaign').t;
  const [parentId, setParentId] = useState<string | null>(null);
  const [value, setValue] = useState<KeywordPickerValue>({ text: '', matchTypes: [p.offered[0]] });
  const [bid, setBid] = useState('');
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const products = useQuery({
    queryKey: ['creation-products', p.accountId, '', 1],
    enabled: !!p.accountId,
    retry: false,
    queryFn: () => pickerApi.products(p.accountId, '', 1),
  });
  const drafts = keywordDrafts(value.text, value.matchTypes);
  const suggestions = titleSuggestions(
    (products.data?.items ?? []).map((i) => i.title ?? '').filter(Boolean),
    [],
  );

  const send = async () => {
    if (!parentId) return;
    setBusy(true);
    setMessage(null);
    let done = 0;
    try {
      for (const d of drafts) {
        await p.submit({
          [p.parent]: parentId,
          ...d,
          // What was typed goes as it is: the server refuses bad bids.
          ...(p.withBid && bid.trim() !== '' ? { bid: Number(bid.trim()) } : {}),
          ...(p.withBid ? { state: 'paused' } : {}),
        });
        done += 1;
      }
      p.onClose();
    } catch (error) {
      setMessage(t('picker.stopped', { done, total: drafts.length, reason: errorText(error) }));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal opened onClose={() => !busy && p.onClose()} title={t('picker.add')} size="lg">
      <Stack gap="sm">
        <Select
          label={campaign(`parents.${p.parent}`)}
          searchable
          data={p.options}
          value={parentId}
          onChange={setParentId}
        />
        <KeywordPicker value={value} onChange={setValue} offered={p.offered} suggestions={suggestions} />
        {p.withBid && (
          <TextInput label={campaign('fields.bid')} value={bid} onChange={(e) => setBid(e.currentTarget.value)} />
        )}
        {message && (
          <Alert color="red">
            <Text size="sm">{message}</Text>
          </Alert>
        )}
        <Group justify="flex-end">
          <Button variant="default" disabled={busy} onClick={p.onClose}>
            {t('picker.cancel')}
          </Button>
          <Button
            loading={busy}
            disabled={p.disabled || !parentId || drafts.length === 0 || drafts.length > 100}
            onClick={() => void send()}
          >
            {t('picker.create', { count: drafts.length })}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
