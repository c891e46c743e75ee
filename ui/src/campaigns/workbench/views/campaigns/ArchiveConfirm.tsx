// Archiving cannot be undone, so a bulk archive names how many campaigns it will end (a select-all
// also covers rows that the search hides) and waits for a confirmation.
import { Button, Group, Modal, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';

export function ArchiveConfirm({
  count,
  onConfirm,
  onCancel,
}: {
  count: number;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation('campaign');
  return (
    <Modal opened onClose={onCancel} title={t('archiveConfirm.title', { count })}>
      <Stack gap="md">
        <Text size="sm">{t('archiveConfirm.body', { count })}</Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={onCancel}>
            {t('archiveConfirm.cancel')}
          </Button>
          <Button color="red" onClick={onConfirm}>
            {t('archiveConfirm.confirm', { count })}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
