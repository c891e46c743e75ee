// Uploading one file to the account's asset library: address, PUT straight to it, registration,
// then the asset's processing status on demand. A change of account stops the upload after the
// current step; closing the dialog aborts a running transfer.
import { Alert, Button, FileButton, Group, Modal, Progress, Select, Stack, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { creativesApi, type AssetDetail } from '../../foundation/api/catalogue/creatives';
import { storesApi } from '../../foundation/api/catalogue/stores';
import { safeMediaUrl } from '../../foundation/media/mediaAddress';
import { errorText } from '../../foundation/notifications/toast';
import { putFile, PutError } from './putFile';
import { fileProblem, IMAGE_USAGES, isVideoFile, megabytes, registration, type ImageUsage } from './uploadChecks';

type Phase = 'idle' | 'request' | 'transfer' | 'register' | 'done';

interface Result {
  assetId: string;
  versionId: string | null;
  status: string | null;
  failedChecks: string[];
}

const USAGE_TEXT: Record<ImageUsage, string> = {
  PRODUCT_IMAGE: 'upload.product',
  LOGO: 'upload.logo',
  LIFESTYLE_IMAGE: 'upload.lifestyle',
  OTHER_IMAGE: 'upload.other',
};

/** The chosen version's status and failed checks (the version named, else the first). */
export function versionStatus(detail: AssetDetail, versionId: string | null): Pick<Result, 'status' | 'failedChecks'> {
  const versions = detail.assetVersionList ?? [];
  const v = versions.find((x) => versionId && x.assetIdentifier?.version === versionId) ?? versions[0];
  if (!v) return { status: 'UNKNOWN', failedChecks: [] };
  return {
    status: v.assetStatus ?? 'UNKNOWN',
    failedChecks: (v.failedSpecChecks ?? []).map((c) => c.specProgramName ?? c.Program ?? '').filter(Boolean),
  };
}

export function UploadDialog({
  opened,
  onClose,
  accountId,
  profileId,
}: {
  opened: boolean;
  onClose: () => void;
  accountId: string;
  profileId: string | null;
}) {
  const { t } = useTranslation('creative');
  const [file, setFile] = useState<File | null>(null);
  const [brand, setBrand] = useState<string | null>(null);
  const [usage, setUsage] = useState<ImageUsage>('PRODUCT_IMAGE');
  const [phase, setPhase] = useState<Phase>('idle');
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<Result | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [dragging, setDragging] = useState(false);
  const abort = useRef<AbortController | null>(null);
  const accountRef = useRef(accountId);
  accountRef.current = accountId;

  const brands = useQuery({
    queryKey: ['asset-upload-brands', accountId, profileId],
    enabled: opened && !!accountId,
    queryFn: () => storesApi.brands(profileId, accountId),
  });

  // A fresh dialog for every account and profile; leaving aborts the transfer.
  useEffect(() => {
    abort.current?.abort();
    setFile(null);
    setBrand(null);
    setUsage('PRODUCT_IMAGE');
    setProgress(0);
    setResult(null);
    setError(phase !== 'idle' && phase !== 'done' ? t('upload.changed') : null);
    setPhase('idle');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [accountId, profileId]);
  useEffect(() => () => abort.current?.abort(), []);

  const close = () => {
    abort.current?.abort();
    onClose();
  };

  const busy = phase === 'request' || phase === 'transfer' || phase === 'register';

  const start = async () => {
    setError(null);
    setResult(null);
    if (!accountId || !brand || !file) {
      setError(t('upload.required'));
      return;
    }
    const problem = fileProblem(file);
    if (problem) {
      setError(t(problem));
      return;
    }
    const account = accountId;
    const stillHere = () => {
      if (accountRef.current !== account) throw new Error(t('upload.changed'));
    };
    const controller = new AbortController();
    abort.current = controller;
    try {
      setPhase('request');
      setProgress(0);
      const answer = await creativesApi.uploadUrl(account, file.name, file.type, controller.signal);
      stillHere();
      const address = answer.uploadUrl ?? answer.url ?? '';
      if (!safeMediaUrl(address)) throw new Error(t('upload.badUrl'));
      setPhase('transfer');
      try {
        await putFile(address, file, setProgress, controller.signal);
      } catch (e) {
        if (!(e instanceof PutError)) throw e;
        const f = e.failure;
        throw new Error(
          f.kind === 'status'
            ? t('upload_failed', { status: f.status })
            : f.kind === 'timeout'
              ? t('upload.timeout')
              : f.kind === 'network'
                ? t('upload.network')
                : t('upload.cancelled'),
        );
      }
      stillHere();
      setPhase('register');
      const reg = await creativesApi.register(registration(file, account, address, brand, usage), controller.signal);
      stillHere();
      setResult({
        assetId: reg.assetId ?? '',
        versionId: reg.versionId ?? null,
        status: reg.status ?? 'PROCESSING',
        failedChecks: [],
      });
      setPhase('done');
    } catch (e) {
      setPhase('idle');
      setError(errorText(e, t('upload.network')));
    } finally {
      if (abort.current === controller) abort.current = null;
    }
  };

  const refresh = async () => {
    if (!result) return;
    setRefreshing(true);
    try {
      const detail = await creativesApi.asset(result.assetId, accountId);
      setResult({ ...result, ...versionStatus(detail, result.versionId) });
    } catch (e) {
      setError(errorText(e, t('upload.network')));
    } finally {
      setRefreshing(false);
    }
  };

  const choose = (f: File | null) => {
    setFile(f);
    setError(null);
    setResult(null);
    setProgress(0);
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    setDragging(false);
    if (!busy && e.dataTransfer.files.length > 0) choose(e.dataTransfer.files[0]);
  };

  const brandOptions = (brands.data ?? []).map((b) => ({
    value: String(b.brandEntityId ?? b.id ?? ''),
    label: b.brandName ?? b.name ?? String(b.brandEntityId ?? b.id ?? ''),
  }));

  return (
    <Modal opened={opened} onClose={close} title={t('library.uploadAsset')} size="lg">
      <Stack gap="sm">
        <Text size="sm" c="dimmed">
          {t('upload.hint')}
        </Text>
        {brands.isError ? (
          <Alert color="red">
            <Group justify="space-between">
              <Text size="sm">{t('upload.brandError')}</Text>
              <Button size="xs" variant="default" onClick={() => void brands.refetch()}>
                {t('upload.retry')}
              </Button>
            </Group>
          </Alert>
        ) : (
          <Select
            label={t('upload.brand')}
            data={brandOptions}
            value={brand}
            onChange={setBrand}
            disabled={busy}
            searchable
          />
        )}
        {file && !isVideoFile(file.type) && (
          <Select
            label={t('upload.usage')}
            data={IMAGE_USAGES.map((u) => ({ value: u, label: t(USAGE_TEXT[u]) }))}
            value={usage}
            onChange={(v) => v && setUsage(v as ImageUsage)}
            disabled={busy}
            allowDeselect={false}
          />
        )}
        <div
          className={`creative-drop${dragging ? ' creative-drop--over' : ''}`}
          data-testid="upload-drop"
          onDragOver={(e) => {
            e.preventDefault();
            setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={onDrop}
        >
          <Group justify="space-between">
            <Text size="sm">{file ? `${file.name} · ${megabytes(file.size)} MB` : t('library.dropHere')}</Text>
            <FileButton onChange={choose} accept="image/jpeg,image/png,video/mp4,video/quicktime" disabled={busy}>
              {(props) => (
                <Button variant="default" size="xs" {...props}>
                  {t('upload.choose')}
                </Button>
              )}
            </FileButton>
          </Group>
        </div>
        {phase !== 'idle' && phase !== 'done' && (
          <Text size="sm">{t(`upload.${phase}`)}</Text>
        )}
        {(phase === 'transfer' || progress > 0) && (
          <Stack gap={2}>
            <Text size="xs">
              {t('upload.progress')} {progress}%
            </Text>
            <Progress value={progress} aria-label={t('upload.progress')} />
          </Stack>
        )}
        {error && (
          <Alert color="red" role="alert">
            {error}
          </Alert>
        )}
        {result && (
          <Alert color="teal" data-testid="upload-result">
            <Stack gap={2}>
              <Text size="sm">{t('upload.registered')}</Text>
              <Text size="sm">
                {t('upload.assetId')}: {result.assetId}
              </Text>
              <Text size="sm">
                {t('upload.version')}: {result.versionId ?? t('upload.pending')}
              </Text>
              <Text size="sm" data-testid="upload-status">
                {t('upload.status')}: {result.status ?? t('upload.unknown')}
              </Text>
              {result.failedChecks.length > 0 && (
                <Text size="sm" c="red">
                  {t('upload.checks')}
                  {result.failedChecks.join('、')}
                </Text>
              )}
            </Stack>
          </Alert>
        )}
        <Group justify="flex-end">
          {busy && (
            <Button variant="default" onClick={() => abort.current?.abort()}>
              {t('upload.cancel')}
            </Button>
          )}
          {result && (
            <Button variant="default" loading={refreshing} onClick={() => void refresh()}>
              {t('upload.refresh')}
            </Button>
          )}
          <Button onClick={() => void start()} loading={busy} disabled={!accountId || !file || !brand}>
            {t('upload.transfer')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
