// The create dialog of one SB creative type: its fields, the ASIN adder or page list, and the
// layout preview beside the form. Checks run in the dialog's order, each a toast.
import { ActionIcon, Badge, Button, Grid, Group, Modal, Paper, SimpleGrid, Stack, Text, TextInput, Textarea } from '@mantine/core';
import { IconX } from '@tabler/icons-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { creativesApi } from '../../foundation/api/catalogue/creatives';
import { errorText, toast } from '../../foundation/notifications/toast';
import { addAsin, addPage, draftProblem, requestBody, type SbDraft, type SbType } from './sbRules';

const TITLE: Record<SbType, string> = {
  brandVideo: 'sb.modal.brandVideoTitle',
  productCollection: 'sbPage.productCollectionTitle',
  storeSpotlight: 'sbPage.storeSpotlightTitle',
  video: 'sbPage.videoTitle',
};
const LOADING: Record<SbType, string> = {
  brandVideo: 'sb.toast.createBrandVideoLoading',
  productCollection: 'sbPage.creatingProductCollection',
  storeSpotlight: 'sbPage.creatingStoreSpotlight',
  video: 'sbPage.creatingVideo',
};

function Preview({ type, draft }: { type: SbType; draft: SbDraft }) {
  const { t } = useTranslation('creative');
  return (
    <Paper withBorder p="sm" data-testid="sb-preview">
      <Text size="xs" fw={600}>
        {t('sb.preview.title')}
      </Text>
      <Stack gap={4} mt="xs">
        <Text size="xs" c="dimmed">
          Sponsored
        </Text>
        <Text fw={600}>{draft.brandName || t('sb.preview.brand')}</Text>
        <Text size="sm">{draft.headlineText || t('sb.preview.headline')}</Text>
        {(type === 'brandVideo' || type === 'video') && (
          <div className="sb-preview-video">
            <Text size="xs">{t('sb.preview.video')}</Text>
          </div>
        )}
        {draft.asins.length > 0 && (
          <SimpleGrid cols={3} spacing={4}>
            {draft.asins.map((a) => (
              <Paper key={a} withBorder p={4}>
                <Text size="xs">{a}</Text>
              </Paper>
            ))}
          </SimpleGrid>
        )}
        {draft.subpages.map((p, i) => (
          <Text key={i} size="xs">
            {p.pageTitle} — {p.storePageUrl}
          </Text>
        ))}
      </Stack>
      <Text size="xs" c="dimmed" mt="xs">
        {t('sb.preview.note')}
      </Text>
    </Paper>
  );
}

export function SbCreateDialog({
  type,
  initial,
  accountId,
  adId,
  onClose,
  onCreated,
}: {
  type: SbType;
  initial: SbDraft;
  accountId: string;
  adId: string;
  onClose: () => void;
  onCreated: () => void;
}) {
  const { t } = useTranslation('creative');
  const [d, setD] = useState<SbDraft>(initial);
  const [asin, setAsin] = useState('');
  const [pageTitle, setPageTitle] = useState('');
  const [pageUrl, setPageUrl] = useState('');
  const [sending, setSending] = useState(false);
  const set = (patch: Partial<SbDraft>) => setD((x) => ({ ...x, ...patch }));

  const pushAsin = () => {
    const r = addAsin(d.asins, asin);
    if (r.duplicate) toast.error(t('sb.fields.asinExists'));
    set({ asins: r.list });
    setAsin('');
  };
  const pushPage = () => {
    const next = addPage(d.subpages, pageTitle, pageUrl);
    if (!next) {
      toast.error(t('sb.validate.pageFieldsRequired'));
      return;
    }
    set({ subpages: next });
    setPageTitle('');
    setPageUrl('');
  };
  const create = async () => {
    const problem = draftProblem(type, accountId, d);
    if (problem) {
      toast.error(t(problem));
      return;
    }
    setSending(true);
    const id = toast.loading(t(LOADING[type]));
    try {
      await creativesApi.createSb(type, requestBody(type, accountId, adId, d));
      toast.update(id, 'success', t(type === 'brandVideo' ? 'sb.toast.createSuccess' : 'sbPage.created'));
      onCreated();
    } catch (e) {
      toast.update(id, 'error', errorText(e, t(type === 'brandVideo' ? 'sb.toast.createFailed' : 'sbPage.createFailed')));
    } finally {
      setSending(false);
    }
  };

  const brandFields = type !== 'video';
  return (
    <Modal opened onClose={onClose} title={t(TITLE[type])} size="xl">
      <Grid>
        <Grid.Col span={{ base: 12, md: 7 }}>
          <Stack gap="sm">
            {brandFields && (
              <>
                <TextInput required label={t('sb.fields.brandName')} value={d.brandName} onChange={(e) => set({ brandName: e.currentTarget.value })} />
                <TextInput
                  required
                  label={t('sb.fields.brandLogoAssetId')}
                  description={t('sb.fields.brandLogoHint')}
                  value={d.brandLogoAssetId}
                  onChange={(e) => set({ brandLogoAssetId: e.currentTarget.value })}
                />
              </>
            )}
            {(type === 'brandVideo' || type === 'video') && (
              <TextInput required label={t('sb.fields.videoAssetId')} value={d.videoAssetId} onChange={(e) => set({ videoAssetId: e.currentTarget.value })} />
            )}
            {type === 'productCollection' && (
              <TextInput
                label={t('sbPage.customImage')}
                value={d.customImageAssetId}
                onChange={(e) => set({ customImageAssetId: e.currentTarget.value })}
              />
            )}
            {brandFields && (
              <Textarea
                rows={2}
                label={t('sb.fields.headlineText')}
                placeholder={t('sb.fields.headlinePlaceholder')}
                value={d.headlineText}
                onChange={(e) => set({ headlineText: e.currentTarget.value })}
              />
            )}
            {(type === 'brandVideo' || type === 'productCollection') && (
              <Stack gap={4}>
                <Text size="sm">{t('sb.fields.promotedAsins')}</Text>
                <Group gap="xs">
                  <TextInput
                    aria-label={t('sb.fields.addAsin')}
                    placeholder="B0XXXXXXXX"
                    value={asin}
                    onChange={(e) => setAsin(e.currentTarget.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        pushAsin();
                      }
                    }}
                  />
                  <Button variant="default" onClick={pushAsin}>
                    {t('sb.modal.add')}
                  </Button>
                </Group>
                <Group gap={4}>
                  {d.asins.map((a) => (
                    <Badge
                      key={a}
                      variant="light"
                      rightSection={
                        <ActionIcon size="xs" variant="transparent" aria-label={t('sb.fields.removeAsin')} onClick={() => set({ asins: d.asins.filter((x) => x !== a) })}>
                          <IconX size={10} />
                        </ActionIcon>
                      }
                    >
                      {a}
                    </Badge>
                  ))}
                </Group>
              </Stack>
            )}
            {type === 'storeSpotlight' && (
              <Stack gap={4}>
                <Text size="sm">{t('sbPage.subpages')}</Text>
                <Group gap="xs" align="end">
                  <TextInput label={t('sb.fields.pageTitle')} value={pageTitle} onChange={(e) => setPageTitle(e.currentTarget.value)} />
                  <TextInput label={t('sb.fields.storePageUrl')} value={pageUrl} onChange={(e) => setPageUrl(e.currentTarget.value)} />
                  <Button variant="default" onClick={pushPage}>
                    {t('sb.fields.addPage')}
                  </Button>
                </Group>
                {d.subpages.map((p, i) => (
                  <Group key={i} gap="xs">
                    <Text size="sm">
                      {p.pageTitle} — {p.storePageUrl}
                    </Text>
                    <ActionIcon size="sm" variant="subtle" aria-label={t('sb.fields.removePage')} onClick={() => set({ subpages: d.subpages.filter((_, j) => j !== i) })}>
                      <IconX size={12} />
                    </ActionIcon>
                  </Group>
                ))}
              </Stack>
            )}
          </Stack>
        </Grid.Col>
        <Grid.Col span={{ base: 12, md: 5 }}>
          <Preview type={type} draft={d} />
        </Grid.Col>
      </Grid>
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={onClose}>
          {t('sb.modal.cancel')}
        </Button>
        <Button loading={sending} onClick={() => void create()}>
          {t('sb.modal.create')}
        </Button>
      </Group>
    </Modal>
  );
}
