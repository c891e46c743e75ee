// The one live-data switch of the Stores page: with it on, reads ask Amazon for its latest.
import { Button } from '@mantine/core';
import { useTranslation } from 'react-i18next';

export function LiveToggle({ live, disabled, onToggle }: { live: boolean; disabled: boolean; onToggle: () => void }) {
  const { t } = useTranslation('ui');
  return (
    <Button size="xs" variant={live ? 'light' : 'default'} disabled={disabled} onClick={onToggle} aria-pressed={live}>
      {t(live ? 'amazon_sync_enabled' : 'fetch_from_amazon')}
    </Button>
  );
}
