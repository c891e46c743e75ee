// The shared date range control: preset tabs computed in a time zone, a custom range of at most 366
// days, and a compact button form that opens the control in a popover.
import { Alert, Button, Group, Popover, Tabs, Text, TextInput } from '@mantine/core';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  currentPreset,
  DATE_TEXTS,
  isValidCustomRange,
  langOf,
  MAX_RANGE_DAYS,
  presetLabel,
  presetRange,
  SCOPE_PRESETS,
  type PresetKey,
} from './datePresets';
import { isValidDate, type DateRange } from './dates';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Tabs.css';

export interface DateRangeControlProps {
  from: string;
  to: string;
  /** IANA zone the presets are computed in; "UTC" when none. */
  timeZone?: string | null;
  onChange: (range: DateRange) => void;
  presets?: readonly PresetKey[];
  /** Caption of the `today` preset when a caller offers it. */
  todayLabel?: string;
  compact?: boolean;
}

function useLang() {
  const { i18n } = useTranslation();
  return langOf(i18n?.language);
}

function DateRangePanel({
  from,
  to,
  timeZone,
  onChange,
  presets = SCOPE_PRESETS,
  todayLabel,
}: Omit<DateRangeControlProps, 'compact'>) {
  const lang = useLang();
  const tx = DATE_TEXTS[lang];
  const zone = timeZone || 'UTC';
  const matched = currentPreset(
    { from, to },
    zone,
    presets.filter((p) => p !== 'custom'),
  );
  const [customOpen, setCustomOpen] = useState(matched === 'custom');
  const [draft, setDraft] = useState<DateRange>({ from, to });
  useEffect(() => setDraft({ from, to }), [from, to]);

  const selected = customOpen ? 'custom' : matched;
  const choose = (key: string | null) => {
    if (!key) return;
    if (key === 'custom') {
      setDraft({ from, to });
      setCustomOpen(true);
      return;
    }
    const range = presetRange(key as PresetKey, zone);
    if (!range) return;
    setCustomOpen(false);
    onChange(range);
  };

  const bothFilled = draft.from !== '' && draft.to !== '';
  const valid = isValidCustomRange(draft.from, draft.to);
  const label = (k: PresetKey) => (k === 'today' && todayLabel ? todayLabel : presetLabel(k, lang));

  return (
    <section
      data-talvex-date-controls="v1"
      aria-label={tx.section}
      className="talvex-date-controls"
    >
      <Tabs value={selected} onChange={choose} variant="pills" radius="sm">
        <Tabs.List aria-label={tx.period}>
          {presets.map((p) => (
            <Tabs.Tab key={p} value={p} size="xs">
              {label(p)}
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs>
      {selected === 'custom' && (
        <Group gap="xs" mt="sm" align="center" wrap="wrap">
          <TextInput
            type="date"
            size="xs"
            aria-label={tx.start}
            value={draft.from}
            onChange={(e) => {
              const value = e.currentTarget.value;
              setDraft((d) => ({ ...d, from: value }));
            }}
          />
          <Text size="xs">{tx.joiner}</Text>
          <TextInput
            type="date"
            size="xs"
            aria-label={tx.end}
            value={draft.to}
            onChange={(e) => {
              const value = e.currentTarget.value;
              setDraft((d) => ({ ...d, to: value }));
            }}
          />
          <Button size="xs" disabled={!valid} onClick={() => valid && onChange(draft)}>
            {tx.apply}
          </Button>
          {bothFilled && !valid && (
            <Alert color="red" variant="light" p={6} role="alert">
              <Text size="xs">{tx.invalid(MAX_RANGE_DAYS)}</Text>
            </Alert>
          )}
        </Group>
      )}
      <Text size="xs" c="dimmed" mt={6}>
        {from} — {to}
        {tx.caption}
      </Text>
    </section>
  );
}

const monthDay = (date: string) => (isValidDate(date) ? date.slice(5) : date);

export function DateRangeControl(props: DateRangeControlProps) {
  const lang = useLang();
  const [opened, setOpened] = useState(false);
  if (!props.compact) return <DateRangePanel {...props} />;

  const tx = DATE_TEXTS[lang];
  const presets = props.presets ?? SCOPE_PRESETS;
  const key = currentPreset(
    { from: props.from, to: props.to },
    props.timeZone || 'UTC',
    presets.filter((p) => p !== 'custom'),
  );
  const label = key === 'today' && props.todayLabel ? props.todayLabel : presetLabel(key, lang);
  const width = Math.min(540, (typeof window === 'undefined' ? 572 : window.innerWidth) - 32);
  return (
    <Popover
      opened={opened}
      onChange={setOpened}
      position="bottom-start"
      width={width}
      shadow="md"
      withinPortal
    >
      <Popover.Target>
        <Button
          size="xs"
          variant="default"
          aria-label={tx.rangeButton}
          onClick={() => setOpened((o) => !o)}
          className="talvex-date-range-button"
        >
          <span>{label}</span>
          <span className="talvex-date-range-dates">
            {monthDay(props.from)} — {monthDay(props.to)}
          </span>
        </Button>
      </Popover.Target>
      <Popover.Dropdown>
        <DateRangePanel
          {...props}
          onChange={(range) => {
            props.onChange(range);
            setOpened(false);
          }}
        />
      </Popover.Dropdown>
    </Popover>
  );
}
