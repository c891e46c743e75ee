// Keywords typed one per line (or taken from suggestions) with the match types to create them in.
// A controlled component: `text` and `matchTypes` come in, changes go out; drafts are derived.
import { Badge, Checkbox, Group, Stack, Text, Textarea } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { keywordDrafts, keywordLines, type KeywordMatch } from './keywordDrafts';

export interface KeywordPickerValue {
  text: string;
  matchTypes: KeywordMatch[];
}

export interface KeywordPickerProps {
  value: KeywordPickerValue;
  onChange: (value: KeywordPickerValue) => void;
  /** Match types offered: positive or negative ones. */
  offered: readonly KeywordMatch[];
  /** Suggested keywords; choosing one appends it as a line. */
  suggestions?: readonly string[];
  max?: number;
}

export function KeywordPicker({ value, onChange, offered, suggestions = [], max = 100 }: KeywordPickerProps) {
  const { t } = useTranslation('targeting');
  const lines = keywordLines(value.text);
  const count = keywordDrafts(value.text, value.matchTypes).length;
  const shown = suggestions.filter((s) => !lines.some((l) => l.toLowerCase() === s.toLowerCase()));
  return (
    <Stack gap="xs" data-testid="keyword-picker">
      <Textarea
        label={t('picker.keywords')}
        description={t('picker.keywordsHint')}
        autosize
        minRows={3}
        value={value.text}
        onChange={(e) => onChange({ ...value, text: e.currentTarget.value })}
      />
      {shown.length > 0 && (
        <Stack gap={4}>
          <Text size="xs" c="dimmed">
            {t('picker.suggested')}
          </Text>
          <Group gap={4}>
            {shown.map((s) => (
              <Badge
                key={s}
                component="button"
                type="button"
                variant="outline"
                style={{ cursor: 'pointer' }}
                onClick={() => onChange({ ...value, text: [...lines, s].join('\n') })}
              >
                + {s}
              </Badge>
            ))}
          </Group>
        </Stack>
      )}
      <Checkbox.Group
        label={t('picker.matchTypes')}
        value={value.matchTypes}
        onChange={(v) => onChange({ ...value, matchTypes: offered.filter((m) => v.includes(m)) })}
      >
        <Group gap="sm" mt={4}>
          {offered.map((m) => (
            <Checkbox key={m} value={m} label={t(`matchType.${m}`)} />
          ))}
        </Group>
      </Checkbox.Group>
      <Text size="xs" c={count > max ? 'red' : 'dimmed'}>
        {t('picker.count', { count, max })}
      </Text>
    </Stack>
  );
}
