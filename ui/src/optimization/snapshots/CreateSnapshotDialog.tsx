// "Create configuration snapshot": a name (at most 200 characters), one of the account's
// campaigns and notes. The server copies the campaign's synced configuration.
import { Button, Group, Modal, Select, Stack, Text, TextInput, Textarea } from '@mantine/core';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invalidateAfter, serverMessage } from '../../foundation/api';
import {
  snapshotApi,
  snapshotEndpoints,
  type SnapshotCampaign,
} from '../../foundation/api/catalogue';

export const MAX_NAME = 200;

export function CreateSnapshotDialog({
  accountId,
  campaigns,
  onClose,
  onSaved,
}: {
  accountId: string;
  campaigns: SnapshotCampaign[];
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation('ui');
  const client = useQueryClient();
  const [name, setName] = useState('');
  const [campaignId, setCampaignId] = useState<string | null>(null);
  const [notes, setNotes] = useState('');
  const [status, setStatus] = useState('');
  const save = useMutation({
    mutationFn: () =>
      snapshotApi.create({ snapshotName: name, campaignId: campaignId ?? '', accountId, notes }),
    onSuccess: () => {
      setName('');
      setNotes('');
      void invalidateAfter(client, snapshotEndpoints.create);
      onSaved();
    },
    onError: (error) => setStatus(serverMessage(error) ?? (error as Error).message),
  });
  const canSave = name.trim() !== '' && [...name].length <= MAX_NAME && campaignId !== null;
  return (
    <Modal
      opened
      onClose={() => !save.isPending && onClose()}
      title={t('create_configuration_snapshot')}
    >
      <Stack gap="sm">
        <TextInput
          label={t('snapshot_name')}
          value={name}
          maxLength={MAX_NAME}
          onChange={(e) => setName(e.currentTarget.value)}
        />
        <Select
          label={t('campaign')}
          searchable
          data={campaigns.map((c) => ({
            value: String(c.id),
            label: c.campaignName ?? String(c.id),
          }))}
          value={campaignId}
          onChange={setCampaignId}
        />
        <Textarea
          label={t('notes_274')}
          value={notes}
          onChange={(e) => setNotes(e.currentTarget.value)}
        />
        {status && (
          <Text size="sm" c="red" role="status">
            {status}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" disabled={save.isPending} onClick={onClose}>
            {t('cancel')}
          </Button>
          <Button disabled={!canSave} loading={save.isPending} onClick={() => save.mutate()}>
            {t('save_snapshot')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
