// "/warnings": the alert inbox in task mode for the scope's account, or the cross-account metric
// diagnostics, switched by the heading's button. The scope bar stays in both faces.
import { Button, Stack, Text } from '@mantine/core';
import { lazy, Suspense, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageFrame, PageHeading, Panel } from '../../foundation/page';
import { ScopeBar } from '../../foundation/scope';
import { AlertInbox } from '../alerts/AlertInbox';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/ActionIcon.css';
import '@mantine/core/styles/Card.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/NumberInput.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Paper.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/SimpleGrid.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/Tooltip.css';

const Diagnostics = lazy(() => import('./Diagnostics'));

export default function WarningsPage() {
  const { t } = useTranslation('ui');
  const { t: tw } = useTranslation('warning');
  const [face, setFace] = useState<'tasks' | 'diagnostics'>('tasks');
  return (
    <PageFrame code="C05">
      <PageHeading
        title={t('tasks_and_reminders')}
        actions={
          <Button
            variant="light"
            onClick={() => setFace(face === 'tasks' ? 'diagnostics' : 'tasks')}
          >
            {t(face === 'tasks' ? 'metric_diagnostics' : 'back_to_tasks')}
          </Button>
        }
      />
      <ScopeBar showReportingFilters={false} />
      {face === 'tasks' ? (
        <Panel>
          <AlertInbox mode="task" />
        </Panel>
      ) : (
        <Stack gap="sm">
          <div>
            <Text fw={600} size="lg">
              {tw('page.title', { defaultValue: '预警与提醒' })}
            </Text>
            <Text size="sm" c="dimmed">
              {tw('page.subtitle')}
            </Text>
          </div>
          <Suspense fallback={null}>
            <Diagnostics />
          </Suspense>
        </Stack>
      )}
    </PageFrame>
  );
}
