// The bar at the top of most pages: account and profile pickers, optionally the reporting period and
// attribution window, the scope's currency and time zone, and the connection status.
import { Alert, Badge, Button, Group, Select, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { useAdsScope } from './AdsScopeProvider';
import { DateRangeControl } from './DateRangeControl';
import {
  ATTRIBUTION_WINDOWS,
  DEFAULT_ATTRIBUTION,
  type AdProfile,
  type AttributionWindow,
} from './scopeModel';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/ScrollArea.css';
import '@mantine/core/styles/Combobox.css';
import './scope.css';

export interface ScopeBarProps {
  /** Shows the connect / manage button; pages pass a move to "/ad-accounts" in their own tab. */
  onConnect?: () => void;
  show?: boolean;
  showReportingFilters?: boolean;
  fixedAttributionWindow?: AttributionWindow;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

export function profileOptionLabel(p: AdProfile): string {
  const joined = [p.countryCode, p.marketplaceId, p.type].map(text).filter(Boolean).join(' · ');
  return joined || text(p.id);
}

export function profileClosedLabel(p: AdProfile): string {
  const country = text(p.countryCode);
  const market = text(p.marketplaceId);
  const label = market ? `${country} · ${market}` : country;
  return label || text(p.id);
}

export function ScopeBar({
  onConnect,
  show = true,
  showReportingFilters = true,
  fixedAttributionWindow,
}: ScopeBarProps) {
  const { t } = useTranslation('scope');
  const s = useAdsScope();
  if (!show) return null;
  const { scope, accounts, profiles, activeAccount, activeProfile } = s;

  const accountData = accounts.map((a) => ({
    value: String(a.id),
    label: text(a.accountName) || String(a.id),
  }));
  const optionLabels = new Map(profiles.map((p) => [String(p.id), profileOptionLabel(p)]));
  const profileData = profiles.map((p) => ({ value: String(p.id), label: profileClosedLabel(p) }));
  const attribution = fixedAttributionWindow ?? scope.attributionWindow;

  let status: { label: string; color: string };
  if (s.hasAccounts)
    status = activeProfile
      ? { label: t('status.profileReady'), color: 'green' }
      : { label: t('status.accountOnly'), color: 'gray' };
  else status = { label: t('status.noAccount'), color: 'yellow' };

  return (
    <div className="talvex-scope-bar" data-testid="scope-bar">
      {s.scopeError && (
        <Alert color="red" variant="light" className="talvex-scope-error" role="alert">
          {s.scopeError}
        </Alert>
      )}
      <Group gap="sm" wrap="wrap" align="center" className="talvex-scope-row">
        <Text fw={600} size="sm" className="talvex-scope-platform">
          {t('platform.amazon')}
        </Text>
        <Select
          size="xs"
          className="talvex-scope-account"
          aria-label={t('aria.account')}
          placeholder={t('placeholder.account')}
          data={accountData}
          value={activeAccount ? String(activeAccount.id) : null}
          disabled={accounts.length === 0}
          onChange={(v) => s.setScope({ adAccountId: v || null })}
          searchable={accounts.length > 8}
          nothingFoundMessage="—"
        />
        <Select
          size="xs"
          className="talvex-scope-profile"
          aria-label={t('aria.profile')}
          placeholder={t('placeholder.profile')}
          data={profileData}
          value={activeProfile ? String(activeProfile.id) : null}
          disabled={!scope.adAccountId || profiles.length === 0}
          onChange={(v) => s.setScope({ profileId: v || null })}
          renderOption={({ option }) => optionLabels.get(option.value) ?? option.label}
        />
        {showReportingFilters && (
          <>
            <DateRangeControl
              compact
              from={scope.from}
              to={scope.to}
              timeZone={scope.timezone ?? 'UTC'}
              onChange={(r) => s.setScope({ from: r.from, to: r.to })}
            />
            <Select
              size="xs"
              className="talvex-scope-attribution"
              aria-label={t('aria.attribution')}
              data={ATTRIBUTION_WINDOWS.map((w) => ({ value: w, label: t(`attribution.${w}`) }))}
              value={attribution}
              disabled={Boolean(fixedAttributionWindow)}
              onChange={(v) => s.setScope({ attributionWindow: v || DEFAULT_ATTRIBUTION })}
              allowDeselect={false}
            />
          </>
        )}
        <Text size="xs" c="dimmed" className="talvex-scope-meta">
          {scope.currency ?? '—'} · {scope.timezone ?? '—'}
        </Text>
        <Group gap="xs" ml="auto" wrap="nowrap">
          <Badge color={status.color} variant="outline" className="talvex-scope-status">
            {status.label}
          </Badge>
          {onConnect && (
            <Button size="xs" variant="default" onClick={onConnect}>
              {s.hasAccounts ? t('actions.manage') : t('actions.connect')}
            </Button>
          )}
        </Group>
      </Group>
    </div>
  );
}
