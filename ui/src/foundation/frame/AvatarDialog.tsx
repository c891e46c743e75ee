// Change of avatar: a gallery of locally drawn presets or an uploaded PNG/JPEG of at most 2 MiB.
import { Button, Group, Modal, Stack, Tabs, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  AVATAR_PRESETS,
  MAX_UPLOAD_BYTES,
  presetAsPng,
  presetsAddressable,
  presetUrl,
  type AvatarPreset,
  type AvatarSet,
} from './avatarPresets';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Button.css';

export interface AvatarDialogProps {
  opened: boolean;
  onClose: () => void;
  currentUrl: string | null;
  /** Initial shown in the preview while there is no image. */
  initial?: string;
  savePreset: (url: string) => Promise<{ avatarUrl?: string } | undefined | void>;
  upload: (file: File) => Promise<{ avatarUrl?: string } | undefined | void>;
  onSaved: (avatarUrl: string) => void;
}

type Tab = 'gallery' | 'upload';

const DEFAULTS = {
  'avatar.title': '更换头像',
  'avatar.preview': '预览',
  'avatar.gallery': '预设画廊',
  'avatar.upload': '上传图片',
  'avatar.people': '人物',
  'avatar.abstract': '抽象',
  'avatar.drop': '点击选择图片 · JPG/PNG ≤2MB',
  'avatar.cancel': '取消',
  'avatar.save': '保存',
} as const;

export function AvatarDialog(props: AvatarDialogProps) {
  if (!props.opened) return null;
  return <AvatarDialogBody {...props} />;
}

function AvatarDialogBody({
  opened,
  onClose,
  currentUrl,
  initial,
  savePreset,
  upload,
  onSaved,
}: AvatarDialogProps) {
  const { t } = useTranslation('common');
  const tx = (key: keyof typeof DEFAULTS) => t(key, { defaultValue: DEFAULTS[key] });
  const [tab, setTab] = useState<Tab>('gallery');
  const [set, setSet] = useState<AvatarSet>('people');
  const [preset, setPreset] = useState<AvatarPreset | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [filePreview, setFilePreview] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!file) return;
    const url = URL.createObjectURL(file);
    setFilePreview(url);
    return () => URL.revokeObjectURL(url);
  }, [file]);

  const choice = tab === 'gallery' ? preset : file;
  const preview =
    tab === 'gallery' ? (preset ? preset.path : currentUrl) : (filePreview ?? currentUrl);

  const save = async () => {
    if (!choice || saving) return;
    setSaving(true);
    try {
      let answer;
      if (tab === 'gallery' && preset)
        answer = presetsAddressable()
          ? await savePreset(presetUrl(preset))
          : await upload(await presetAsPng(preset));
      else answer = await upload(file as File);
      const url = answer && typeof answer.avatarUrl === 'string' ? answer.avatarUrl : null;
      if (url) {
        onSaved(url);
        onClose();
      }
    } catch {
      // The dialog stays open; the user may try again.
    } finally {
      setSaving(false);
    }
  };

  const pick = (f: File | undefined) => {
    if (!f || f.size > MAX_UPLOAD_BYTES || !/^image\/(png|jpeg)$/.test(f.type)) return;
    setFile(f);
  };

  return (
    <Modal opened={opened} onClose={onClose} title={tx('avatar.title')} size="lg" centered>
      <Stack gap="md">
        <Group gap="md" align="center">
          <div style={{ width: 80, height: 80 }} data-testid="avatar-preview">
            {preview ? (
              <img src={preview} alt="" width={80} height={80} className="talvex-avatar-img" />
            ) : (
              <div
                className="talvex-avatar-fallback"
                style={{ width: 80, height: 80, fontSize: 34 }}
              >
                {initial}
              </div>
            )}
          </div>
          <Text size="sm" c="dimmed">
            {tx('avatar.preview')}
          </Text>
        </Group>
        <Tabs value={tab} onChange={(v) => v && setTab(v as Tab)}>
          <Tabs.List>
            <Tabs.Tab value="gallery">{tx('avatar.gallery')}</Tabs.Tab>
            <Tabs.Tab value="upload">{tx('avatar.upload')}</Tabs.Tab>
          </Tabs.List>
          <Tabs.Panel value="gallery" pt="sm">
            <Group gap={6} mb="xs">
              {(['people', 'abstract'] as const).map((s) => (
                <Button
                  key={s}
                  size="compact-xs"
                  variant={set === s ? 'filled' : 'default'}
                  onClick={() => setSet(s)}
                  aria-pressed={set === s}
                >
                  {tx(s === 'people' ? 'avatar.people' : 'avatar.abstract')}
                </Button>
              ))}
            </Group>
            <div className="talvex-avatar-grid" data-testid="avatar-grid">
              {AVATAR_PRESETS[set].map((p) => (
                <button
                  key={p.path}
                  type="button"
                  className="talvex-avatar-option"
                  aria-pressed={preset?.path === p.path}
                  aria-label={`${p.style} ${p.seed}`}
                  onClick={() => setPreset(p)}
                >
                  <img src={p.path} alt="" loading="lazy" />
                </button>
              ))}
            </div>
          </Tabs.Panel>
          <Tabs.Panel value="upload" pt="sm">
            <button
              type="button"
              className="talvex-avatar-drop"
              onClick={() => fileInput.current?.click()}
            >
              {tx('avatar.drop')}
            </button>
            <input
              ref={fileInput}
              type="file"
              accept="image/png,image/jpeg"
              hidden
              data-testid="avatar-file"
              onChange={(e) => {
                pick(e.currentTarget.files?.[0]);
                e.currentTarget.value = '';
              }}
            />
          </Tabs.Panel>
        </Tabs>
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            {tx('avatar.cancel')}
          </Button>
          <Button onClick={() => void save()} disabled={!choice} loading={saving}>
            {tx('avatar.save')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
