// A list or panel that could not be read: the reason and a way to try again.
import { Alert, Button, Group, Text } from '@mantine/core';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Text.css';
import { useTranslation } from 'react-i18next';

export function LoadError({ message, onRetry }: { message: string; onRetry: () => unknown }) {
  const { t } = useTranslation('ui');
  return (
    <Alert color="red">
      <Group>
        <Text size="sm">{message}</Text>
        <Button size="compact-sm" onClick={() => void onRetry()}>
          {t('retry')}
        </Button>
      </Group>
    </Alert>
  );
}
