// Chips of the campaign lists: state, ACoS and ROAS, coloured by the thresholds staff read at a
// glance (ACoS under 25 % is healthy, above 40 % costly; ROAS of 4 or more is healthy, under 2 poor).
import { Badge, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { MISSING } from '../../foundation/i18n/format';
import '@mantine/core/styles/Badge.css';

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function acosColor(acos: number): 'green' | 'yellow' | 'red' {
  const pct = acos * 100;
  return pct < 25 ? 'green' : pct <= 40 ? 'yellow' : 'red';
}

export function roasColor(roas: number): 'green' | 'yellow' | 'red' {
  return roas >= 4 ? 'green' : roas >= 2 ? 'yellow' : 'red';
}

const Muted = () => (
  <Text span c="dimmed" size="sm">
    {MISSING}
  </Text>
);

export function AcosChip({ value }: { value?: number | null }) {
  if (!finite(value)) return <Muted />;
  return (
    <Badge variant="light" color={acosColor(value)} data-chip="acos">
      {(value * 100).toFixed(1)}%
    </Badge>
  );
}

export function RoasChip({ value }: { value?: number | null }) {
  if (!finite(value)) return <Muted />;
  return (
    <Badge variant="light" color={roasColor(value)} data-chip="roas">
      {value.toFixed(2)}x
    </Badge>
  );
}

const KNOWN_STATES = ['enabled', 'paused', 'archived'];

/** The list's state chip: green when enabled, neutral otherwise. */
export function StateChip({ status }: { status: string }) {
  const { t } = useTranslation('campaign');
  const label = KNOWN_STATES.includes(status) ? t(`states.${status}`) : status;
  return (
    <Badge variant="light" color={status === 'enabled' ? 'green' : 'gray'} data-chip="state">
      {label}
    </Badge>
  );
}
