// Asks before disconnecting an account; cannot be dismissed while the request runs.
import { Button, Group, Modal, Stack, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';

export function DisconnectDialog({
  name,
  running,
  failed,
  onCancel,
  onConfirm,
}: {
  name: string;
  running: boolean;
  failed: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const { t } = useTranslation('authz');
  return (
    <Modal
      opened
      onClose={() => !running && onCancel()}
      closeOnClickOutside={!running}
      closeOnEscape={!running}
      withCloseButton={!running}
      title={t('list.disconnectTitle', { name })}
    >
      <Stack gap="sm">
        <Text size="sm">{t('list.disconnectDescription')}</Text>
        {failed && (
          <Text size="sm" c="red" role="alert">
            {t('list.disconnectFailed')}
          </Text>
        )}
        <Group justify="flex-end" gap="xs">
          <Button variant="default" onClick={onCancel} disabled={running}>
            {t('unified.close')}
          </Button>
          <Button color="red" onClick={onConfirm} loading={running} disabled={running}>
            {t('list.disconnectConfirm')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
