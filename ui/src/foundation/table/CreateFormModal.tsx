import {
  Button,
  Checkbox,
  Group,
  Modal,
  NumberInput,
  Select,
  SimpleGrid,
  Textarea,
  TextInput,
} from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { toast, errorText } from '../notifications/toast';
import type { CreateFormConfig, FormFieldConfig } from './types';
import type { TableText } from './tableTexts';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/SimpleGrid.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/InlineInput.css';
import '@mantine/core/styles/Checkbox.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/NumberInput.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/ScrollArea.css';
import '@mantine/core/styles/Combobox.css';

type Values = Record<string, unknown>;

export function initialValues(fields: readonly FormFieldConfig[]): Values {
  const out: Values = {};
  for (const f of fields)
    out[f.key] = f.default !== undefined ? f.default : f.kind === 'checkbox' ? false : '';
  return out;
}

const isEmpty = (v: unknown) =>
  v === undefined || v === null || (typeof v === 'string' && v.trim() === '');

/** First required field without a value (false and 0 count as values), or null. */
export function firstMissing(fields: readonly FormFieldConfig[], values: Values) {
  return fields.find((f) => f.required && isEmpty(values[f.key])) ?? null;
}

/** Values as sent: empty ones dropped, number fields parsed as decimals. */
export function buildValues(fields: readonly FormFieldConfig[], values: Values): Values {
  const out: Values = {};
  for (const f of fields) {
    const v = values[f.key];
    if (isEmpty(v)) continue;
    if (f.kind === 'number') {
      const n = typeof v === 'number' ? v : Number.parseFloat(String(v));
      if (Number.isFinite(n)) out[f.key] = n;
      continue;
    }
    out[f.key] = v;
  }
  return out;
}

interface Props {
  opened: boolean;
  onClose: () => void;
  title: ReactNode;
  form: CreateFormConfig;
  text: TableText;
  invalidate: () => Promise<void>;
}

export function CreateFormModal({ opened, onClose, title, form, text, invalidate }: Props) {
  const [values, setValues] = useState<Values>(() => initialValues(form.fields));
  const [running, setRunning] = useState(false);
  const set = (key: string, v: unknown) => setValues((prev) => ({ ...prev, [key]: v }));

  const close = () => {
    if (running) return;
    setValues(initialValues(form.fields));
    onClose();
  };

  const submit = async () => {
    const missing = firstMissing(form.fields, values);
    if (missing) {
      toast.error(text('required', { field: missing.label }));
      return;
    }
    setRunning(true);
    try {
      await toast.promise(
        Promise.resolve().then(() => form.create(buildValues(form.fields, values))),
        {
          loading: text('creating'),
          success: text('created'),
          error: (e) => text('failed', { error: errorText(e) }),
        },
      );
      void invalidate();
      setValues(initialValues(form.fields));
      onClose();
    } catch {
      // The toast already tells what failed; the form keeps its values.
    } finally {
      setRunning(false);
    }
  };

  const fieldFor = (f: FormFieldConfig) => {
    const label = f.required ? `${f.label} *` : f.label;
    const v = values[f.key];
    switch (f.kind) {
      case 'number':
        return (
          <NumberInput
            label={label}
            placeholder={f.placeholder}
            value={v as number | string}
            onChange={(n) => set(f.key, n)}
            allowDecimal
          />
        );
      case 'date':
        return (
          <TextInput
            type="date"
            label={label}
            placeholder={f.placeholder}
            value={String(v ?? '')}
            onChange={(e) => set(f.key, e.currentTarget.value)}
          />
        );
      case 'select':
        return (
          <Select
            label={label}
            placeholder={f.placeholder}
            data={(f.options ?? []).map((o) => ({ value: o.value, label: o.label }))}
            value={v === '' || v === undefined || v === null ? null : String(v)}
            onChange={(s) => set(f.key, s ?? '')}
            searchable={f.searchable}
            comboboxProps={{ withinPortal: true }}
          />
        );
      case 'checkbox':
        return (
          <Checkbox
            mt="lg"
            label={label}
            checked={Boolean(v)}
            onChange={(e) => set(f.key, e.currentTarget.checked)}
          />
        );
      case 'textarea':
        return (
          <Textarea
            label={label}
            placeholder={f.placeholder ?? f.label}
            rows={3}
            value={String(v ?? '')}
            onChange={(e) => set(f.key, e.currentTarget.value)}
          />
        );
      default:
        return (
          <TextInput
            label={label}
            placeholder={f.placeholder}
            value={String(v ?? '')}
            onChange={(e) => set(f.key, e.currentTarget.value)}
          />
        );
    }
  };

  return (
    <Modal opened={opened} onClose={close} title={title} size="xl" centered>
      <SimpleGrid cols={2} spacing="md" verticalSpacing="sm">
        {form.fields.map((f) => (
          <div key={f.key} style={f.full ? { gridColumn: '1 / -1' } : undefined}>
            {fieldFor(f)}
          </div>
        ))}
      </SimpleGrid>
      <Group justify="flex-end" mt="lg">
        <Button variant="default" onClick={close} disabled={running}>
          {text('cancel')}
        </Button>
        <Button onClick={() => void submit()} loading={running}>
          {text('create')}
        </Button>
      </Group>
    </Modal>
  );
}
