// The asset library of the scope's account: local creative records followed by the assets of
// Amazon's library (paged), as image and video galleries or one list; uploading new assets, and
// editing or deleting local records. A failed source never hides the other.
import {
  ActionIcon,
  Alert,
  Badge,
  Button,
  Card,
  Group,
  Modal,
  NumberInput,
  Select,
  SimpleGrid,
  Stack,
  Table,
  Tabs,
  Text,
  TextInput,
  Tooltip,
} from '@mantine/core';
import { IconPencil, IconTrash } from '@tabler/icons-react';
import { useInfiniteQuery, useQuery, useQueryClient } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { creativesApi } from '../../foundation/api/catalogue/creatives';
import { useAccess } from '../../foundation/access';
import { formatDateTime } from '../../foundation/i18n/format';
import { safeMediaUrl } from '../../foundation/media/mediaAddress';
import { toast, errorText } from '../../foundation/notifications/toast';
import { CommandBar, PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import {
  editChanges,
  editFormOf,
  localRow,
  pageAssets,
  pageToken,
  platformRow,
  rowShown,
  type EditForm,
  type LibraryRow,
  type LibraryTab,
} from './assetRows';
import { UploadDialog } from './UploadDialog';
import './creatives.css';

const KINDS = ['image', 'video', 'hsa_headline', 'hsa_video', 'sd_image'];
const STATUS_COLOR: Record<string, string> = { approved: 'teal', rejected: 'red', ACTIVE: 'teal', INACTIVE: 'red' };
const STATUS_KEY: Record<string, string> = {
  approved: 'status.approved',
  rejected: 'status.rejected',
  draft: 'status.draft',
  pending: 'status.pending',
  ACTIVE: 'status.active',
  PROCESSING: 'status.processing',
  INACTIVE: 'status.inactive',
};

function StatusChip({ status }: { status: string | null }) {
  const { t } = useTranslation('creative');
  const text = status === null ? t('status.unknown') : STATUS_KEY[status] ? t(STATUS_KEY[status]) : status;
  return (
    <Badge variant="light" color={(status && STATUS_COLOR[status]) || 'gray'}>
      {text}
    </Badge>
  );
}

function sizeLine(r: LibraryRow, t: (k: string) => string): string {
  const size = r.widthPx !== null && r.heightPx !== null ? `${r.widthPx} × ${r.heightPx}` : t('library.noSpecs');
  return r.durationSeconds !== null ? `${size} · ${r.durationSeconds}s` : size;
}

function Preview({ row }: { row: LibraryRow }) {
  const { t } = useTranslation('creative');
  const video = row.creativeKind.toLowerCase().includes('video');
  const thumb = safeMediaUrl(row.thumbnailUrl) ?? (video ? null : safeMediaUrl(row.s3Url));
  const media = safeMediaUrl(row.s3Url);
  if (video && media) return <video className="creative-preview" src={media.href} preload="metadata" controls />;
  if (thumb) return <img className="creative-preview" src={thumb.href} alt={row.amazonCreativeId ?? row.id} loading="lazy" />;
  return (
    <div className="creative-preview creative-preview--none">
      <Text size="xs" c="dimmed">
        {t('library.noPreview')}
      </Text>
    </div>
  );
}

export default function CreativesPage() {
  const { t, i18n } = useTranslation('creative');
  const scope = useAdsScope();
  const access = useAccess();
  const queryClient = useQueryClient();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const profileId = scope.activeProfile ? String(scope.activeProfile.id) : null;
  const ready = scope.isScopeReady && !!accountId;
  const timeZone = (scope.activeAccount as { timezone?: string | null } | null)?.timezone ?? null;
  const canManage = access.hasAny('ads:creative:manage');
  const canReadAssets = access.hasAny('ads:asset:read', 'ads:asset:manage');
  const canUpload = access.hasAny('ads:asset:manage');

  const [tab, setTab] = useState<LibraryTab>('image');
  const [search, setSearch] = useState('');
  const [uploading, setUploading] = useState(false);
  const [editing, setEditing] = useState<{ row: LibraryRow; before: EditForm; form: EditForm } | null>(null);
  const [deleting, setDeleting] = useState<LibraryRow | null>(null);
  const [saving, setSaving] = useState(false);

  const recordsKey = scope.scopedQueryKey(['ad-creatives']);
  const assetsKey = scope.scopedQueryKey(['platform-assets']);
  const records = useQuery({
    queryKey: recordsKey,
    enabled: ready,
    queryFn: () => creativesApi.records(accountId),
  });
  const assets = useInfiniteQuery({
    queryKey: assetsKey,
    enabled: ready && canReadAssets,
    initialPageParam: null as string | null,
    queryFn: ({ pageParam }) => creativesApi.assets(accountId, pageParam),
    // A repeated token ends the paging as surely as an absent one.
    getNextPageParam: (last, pages) => {
      const token = pageToken(last);
      if (!token) return undefined;
      const seen = pages.slice(0, -1).map(pageToken);
      return seen.includes(token) ? undefined : token;
    },
  });

  const rows = useMemo(() => {
    const local = (records.data ?? []).map(localRow);
    const remote = (assets.data?.pages ?? []).flatMap((p) => pageAssets(p).map(platformRow));
    return [...local, ...remote].filter((r) => rowShown(r, tab, search));
  }, [records.data, assets.data, tab, search]);

  const reload = () => {
    void queryClient.invalidateQueries({ queryKey: recordsKey });
    void queryClient.invalidateQueries({ queryKey: assetsKey });
  };

  const save = async () => {
    if (!editing) return;
    setSaving(true);
    try {
      await creativesApi.updateRecord(editing.row.id, editChanges(editing.before, editing.form));
      toast.success(t('toast.saved'));
      setEditing(null);
      reload();
    } catch (e) {
      toast.error(errorText(e, t('toast.saveFailed')));
    } finally {
      setSaving(false);
    }
  };
  const remove = async () => {
    if (!deleting) return;
    setSaving(true);
    try {
      await creativesApi.deleteRecord(deleting.id);
      toast.success(t('toast.deleted'));
      setDeleting(null);
      reload();
    } catch (e) {
      toast.error(errorText(e, t('toast.deleteFailed')));
    } finally {
      setSaving(false);
    }
  };

  const actions = (r: LibraryRow) =>
    !r.platformAsset && canManage ? (
      <Group gap={4}>
        <Tooltip label={t('tooltip.edit')}>
          <ActionIcon
            variant="subtle"
            aria-label={t('tooltip.edit')}
            onClick={() => setEditing({ row: r, before: editFormOf(r), form: editFormOf(r) })}
          >
            <IconPencil size={16} />
          </ActionIcon>
        </Tooltip>
        <Tooltip label={t('tooltip.delete')}>
          <ActionIcon variant="subtle" color="red" aria-label={t('tooltip.delete')} onClick={() => setDeleting(r)}>
            <IconTrash size={16} />
          </ActionIcon>
        </Tooltip>
      </Group>
    ) : null;

  const kindText = (k: string) => (KINDS.includes(k) ? t(`kinds.${k}`) : k);
  const references = (r: LibraryRow) =>
    r.platformAsset
      ? t('library.refsPlatform')
      : r.amazonCreativeId
        ? t('library.refsLinked')
        : t('library.refsNone');

  const body = !ready ? (
    <Text>{t('library.chooseScope')}</Text>
  ) : records.isError ? (
    <Alert color="red">
      <Group justify="space-between">
        <Text size="sm">{t('library.loadFailed')}</Text>
        <Button size="xs" variant="default" onClick={() => void records.refetch()}>
          {t('library.retry')}
        </Button>
      </Group>
    </Alert>
  ) : (
    <Stack gap="sm">
      {assets.isError && (
        <Alert color="orange">
          <Group justify="space-between">
            <Text size="sm">{t('library.platformFailed')}</Text>
            <Button size="xs" variant="default" onClick={() => void assets.refetch()}>
              {t('library.retryPlatform')}
            </Button>
          </Group>
        </Alert>
      )}
      {rows.length === 0 && !records.isLoading ? (
        <Text c="dimmed">{t('library.empty')}</Text>
      ) : tab === 'list' ? (
        <Table striped data-testid="asset-list">
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('library.colAsset')}</Table.Th>
              <Table.Th>{t('library.colFormat')}</Table.Th>
              <Table.Th>{t('library.colStatus')}</Table.Th>
              <Table.Th>{t('library.colReferences')}</Table.Th>
              <Table.Th>{t('library.colUpdated')}</Table.Th>
              <Table.Th>{t('library.colActions')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {rows.map((r) => (
              <Table.Tr key={`${r.platformAsset ? 'p' : 'l'}-${r.id}`} data-asset-id={r.amazonCreativeId ?? r.id}>
                <Table.Td>{r.amazonCreativeId ?? r.id}</Table.Td>
                <Table.Td>
                  <Text size="sm">{kindText(r.creativeKind)}</Text>
                  <Text size="xs" c="dimmed">
                    {sizeLine(r, t)}
                  </Text>
                </Table.Td>
                <Table.Td>
                  <StatusChip status={r.approvalStatus} />
                  {r.rejectionReason && (
                    <Text size="xs" c="red">
                      {r.rejectionReason}
                    </Text>
                  )}
                </Table.Td>
                <Table.Td>{references(r)}</Table.Td>
                <Table.Td>{r.updatedAt ? formatDateTime(r.updatedAt, timeZone, i18n.language) : '—'}</Table.Td>
                <Table.Td>{actions(r)}</Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      ) : (
        <SimpleGrid cols={{ base: 2, md: 4, xl: 6 }}>
          {rows.map((r) => (
            <Card key={`${r.platformAsset ? 'p' : 'l'}-${r.id}`} withBorder padding="xs" data-asset-id={r.amazonCreativeId ?? r.id}>
              <Preview row={r} />
              <Text size="xs" mt={4} className="creative-id">
                {r.amazonCreativeId ?? r.id}
              </Text>
              <Group justify="space-between" gap={4}>
                <StatusChip status={r.approvalStatus} />
                {actions(r)}
              </Group>
              <Text size="xs" c="dimmed">
                {sizeLine(r, t)}
              </Text>
              {r.rejectionReason && (
                <Text size="xs" c="red">
                  {r.rejectionReason}
                </Text>
              )}
            </Card>
          ))}
        </SimpleGrid>
      )}
      {assets.hasNextPage && (
        <Group justify="center">
          <Button variant="default" loading={assets.isFetchingNextPage} onClick={() => void assets.fetchNextPage()}>
            {t('library.loadMore')}
          </Button>
        </Group>
      )}
    </Stack>
  );

  const setField = (key: keyof EditForm, value: string) =>
    setEditing((e) => (e ? { ...e, form: { ...e.form, [key]: value } } : e));

  return (
    <PageFrame code="C06">
      <PageHeading
        title={t('library.title')}
        actions={
          <Button disabled={!ready || !canUpload} onClick={() => setUploading(true)}>
            {t('library.uploadAsset')}
          </Button>
        }
      />
      <ScopeBar showReportingFilters={false} />
      <Tabs value={tab} onChange={(v) => setTab((v as LibraryTab) ?? 'image')}>
        <Tabs.List>
          <Tabs.Tab value="image">{t('library.images')}</Tabs.Tab>
          <Tabs.Tab value="video">{t('library.videos')}</Tabs.Tab>
          <Tabs.Tab value="list">{t('library.list')}</Tabs.Tab>
        </Tabs.List>
      </Tabs>
      <CommandBar
        end={
          <Text size="sm" c="dimmed">
            {rows.length} {t('library.items')}
          </Text>
        }
      >
        <TextInput
          aria-label={t('library.search')}
          placeholder={t('library.searchPlaceholder')}
          value={search}
          onChange={(e) => setSearch(e.currentTarget.value)}
        />
        <Button variant="default" disabled={!ready} onClick={reload}>
          {t('library.refresh')}
        </Button>
      </CommandBar>
      {body}

      <UploadDialog
        opened={uploading}
        onClose={() => {
          setUploading(false);
          reload();
        }}
        accountId={accountId}
        profileId={profileId}
      />

      <Modal opened={!!editing} onClose={() => setEditing(null)} title={t('modal.editTitle')}>
        {editing && (
          <Stack gap="sm">
            <Select
              label={t('fields.kind')}
              data={KINDS.map((k) => ({ value: k, label: t(`kinds.${k}`) }))}
              value={editing.form.creativeKind}
              onChange={(v) => setField('creativeKind', v ?? 'image')}
              allowDeselect={false}
            />
            <TextInput label={t('fields.s3Url')} value={editing.form.s3Url} onChange={(e) => setField('s3Url', e.currentTarget.value)} />
            <TextInput
              label={t('fields.thumbnailUrl')}
              value={editing.form.thumbnailUrl}
              onChange={(e) => setField('thumbnailUrl', e.currentTarget.value)}
            />
            {(['widthPx', 'heightPx', 'durationSeconds'] as const).map((key) => (
              <NumberInput
                key={key}
                label={t(`fields.${key}`)}
                description={key === 'durationSeconds' ? t('modal.durationHint') : undefined}
                min={0}
                value={editing.form[key]}
                onChange={(v) => setField(key, v === '' ? '' : String(v))}
              />
            ))}
            <Group justify="flex-end">
              <Button variant="default" onClick={() => setEditing(null)}>
                {t('modal.cancel')}
              </Button>
              <Button loading={saving} onClick={() => void save()}>
                {t('modal.save')}
              </Button>
            </Group>
          </Stack>
        )}
      </Modal>

      <Modal opened={!!deleting} onClose={() => setDeleting(null)} title={t('library.deleteTitle')}>
        <Stack gap="sm">
          <Text size="sm">{t('library.deleteBody')}</Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={() => setDeleting(null)}>
              {t('modal.cancel')}
            </Button>
            <Button color="red" loading={saving} disabled={!!deleting?.amazonCreativeId} onClick={() => void remove()}>
              {t('library.confirmDelete')}
            </Button>
          </Group>
        </Stack>
      </Modal>
    </PageFrame>
  );
}
