// The Sponsored Brands creative of a new campaign, in one of four formats: an authorized brand, its
// name, headline and logo, the image or video from the asset library, the advertised ASINs, and the
// Store landing page (for a spotlight, three pages of that Store with a featured product each).
// A controlled component over the wizard's brand creative.
import {
  Alert,
  Button,
  Group,
  Paper,
  Select,
  Stack,
  Text,
  TextInput,
  Textarea,
} from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { storesApi, type StorePage } from '../../foundation/api/catalogue/stores';
import { errorText } from '../../foundation/notifications/toast';
import { CataloguePicker } from '../pickers/CataloguePicker';
import { AssetPreview } from './AssetPreview';
import { assetOptions, useAssetPages } from './assetChoices';
import {
  adBrandName,
  asinLines,
  asinMax,
  BRAND_FORMATS,
  BRAND_NAME_MAX,
  HEADLINE_MAX,
  PAGE_TITLE_MAX,
  usesLanding,
  usesLogo,
  usesVideo,
  withBrand,
  withFormat,
  withLanding,
  withSubpage,
  type BrandCreative,
  type BrandFormat,
} from './brandCreative';

export interface BrandCreativeSectionProps {
  accountId: string;
  profileId: string;
  value: BrandCreative;
  onChange: (value: BrandCreative) => void;
  /** The formats the server offers; productCollection alone when unknown. */
  formats?: readonly string[];
  disabled?: boolean;
}

function LoadFailed({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  const { t } = useTranslation('creation');
  return (
    <Alert color="red">
      <Group justify="space-between">
        <Text size="sm">{errorText(error)}</Text>
        <Button size="xs" onClick={onRetry}>
          {t('catalog.retry')}
        </Button>
      </Group>
    </Alert>
  );
}

export function BrandCreativeSection({
  accountId,
  profileId,
  value,
  onChange,
  formats,
  disabled,
}: BrandCreativeSectionProps) {
  const { t } = useTranslation('creation');
  const b = value;
  const offered = BRAND_FORMATS.filter((f) =>
    formats?.length ? formats.includes(f) : f === 'productCollection',
  );
  const brands = useQuery({
    queryKey: ['creation-brands', accountId, profileId],
    enabled: !!accountId,
    queryFn: () => storesApi.brands(profileId || null, accountId),
  });
  const logos = useQuery({
    queryKey: ['creation-logos', accountId, b.brandEntityId],
    enabled: !!accountId && !!b.brandEntityId && usesLogo(b.format),
    queryFn: () => storesApi.logos(b.brandEntityId, accountId),
  });
  const video = usesVideo(b.format);
  const media = useAssetPages(
    video ? 'creation-display-videos' : 'creation-images',
    accountId,
    b.format !== 'storeSpotlight',
  );
  const mediaOptions = assetOptions(media.data?.pages ?? [], video ? 'VIDEO' : 'IMAGE');

  // The ASIN text area shows the chosen ASINs; typing keeps the text as typed.
  const [asinText, setAsinText] = useState(b.productAsins.join('\n'));
  useEffect(() => {
    setAsinText((text) =>
      asinLines(text).join('\n') === b.productAsins.join('\n') ? text : b.productAsins.join('\n'),
    );
  }, [b.productAsins]);

  const brandLabel = (x: {
    brandRegistryName?: string;
    brandName?: string;
    brandEntityId?: string;
    id?: string;
  }) => x.brandRegistryName || x.brandName || x.brandEntityId || x.id || '';
  const chooseBrand = (id: string | null) => {
    const brand = (brands.data ?? []).find((x) => (x.brandEntityId ?? x.id) === id);
    onChange(withBrand(b, id ?? '', brand ? adBrandName(brand) : ''));
  };

  return (
    <Stack gap="sm" data-testid="brand-creative">
      <Select
        label={t('brand.format')}
        data={offered.map((f) => ({ value: f, label: t(`brand.formats.${f}`) }))}
        value={b.format}
        allowDeselect={false}
        disabled={disabled}
        onChange={(v) => v && onChange(withFormat(b, v as BrandFormat))}
      />
      {brands.isError ? (
        <LoadFailed error={brands.error} onRetry={() => void brands.refetch()} />
      ) : (
        <Select
          label={t('brand.brand')}
          data={(brands.data ?? []).map((x) => ({
            value: x.brandEntityId ?? x.id ?? '',
            label: brandLabel(x),
          }))}
          value={b.brandEntityId || null}
          disabled={disabled}
          onChange={chooseBrand}
        />
      )}
      {usesLogo(b.format) && (
        <>
          <TextInput
            label={t('brand.name')}
            maxLength={BRAND_NAME_MAX}
            value={b.brandName}
            disabled={disabled}
            onChange={(e) => onChange({ ...b, brandName: e.currentTarget.value })}
          />
          <TextInput
            label={t('brand.headline')}
            maxLength={HEADLINE_MAX}
            value={b.headline}
            disabled={disabled}
            onChange={(e) => onChange({ ...b, headline: e.currentTarget.value })}
          />
          {logos.isError ? (
            <LoadFailed error={logos.error} onRetry={() => void logos.refetch()} />
          ) : (
            <Select
              label={t('brand.logo')}
              data={(logos.data ?? []).flatMap((a) => {
                const id = a.assetId ?? a.id ?? '';
                return id ? [{ value: id, label: a.name || a.assetName || id }] : [];
              })}
              value={b.logoAssetId || null}
              disabled={disabled || !b.brandEntityId}
              onChange={(v) => onChange({ ...b, logoAssetId: v ?? '' })}
            />
          )}
        </>
      )}
      {b.format !== 'storeSpotlight' && (
        <>
          {media.isError ? (
            <LoadFailed error={media.error} onRetry={() => void media.refetch()} />
          ) : (
            <Group align="end">
              <Select
                label={video ? t('brand.video') : t('brand.image')}
                data={mediaOptions.map((o) => ({ value: o.id, label: o.name }))}
                value={(video ? b.videoAssetId : b.imageAssetId) || null}
                disabled={disabled}
                onChange={(v) =>
                  onChange(
                    video ? { ...b, videoAssetId: v ?? '' } : { ...b, imageAssetId: v ?? '' },
                  )
                }
              />
              {media.hasNextPage && (
                <Button
                  size="xs"
                  variant="subtle"
                  disabled={media.isFetchingNextPage}
                  onClick={() => void media.fetchNextPage()}
                >
                  {t('brand.moreAssets')}
                </Button>
              )}
            </Group>
          )}
          {b.format === 'video' ? (
            <Text size="sm" c="dimmed">
              {t('brand.detailLanding')}
            </Text>
          ) : (
            <TextInput
              label={t('brand.landing')}
              value={b.landingPageUrl}
              disabled={disabled}
              onChange={(e) => onChange({ ...b, landingPageUrl: e.currentTarget.value.trim() })}
            />
          )}
          <CataloguePicker
            accountId={accountId}
            mode="asin"
            max={asinMax(b.format)}
            value={b.productAsins}
            onChange={(productAsins) => !disabled && onChange({ ...b, productAsins })}
          />
          <Textarea
            label={t('brand.products')}
            description={t(`brand.productsHints.${b.format}`)}
            autosize
            minRows={2}
            value={asinText}
            disabled={disabled}
            onChange={(e) => {
              const text = e.currentTarget.value;
              setAsinText(text);
              onChange({ ...b, productAsins: asinLines(text) });
            }}
          />
        </>
      )}
      {b.format === 'storeSpotlight' && (
        <Spotlight
          accountId={accountId}
          profileId={profileId}
          value={b}
          onChange={onChange}
          disabled={disabled}
        />
      )}
      <CreativePreviews accountId={accountId} creative={b} />
    </Stack>
  );
}

/** The spotlight's Store: a landing page of the brand's Store and three of its pages. */
function Spotlight({
  accountId,
  profileId,
  value: b,
  onChange,
  disabled,
}: {
  accountId: string;
  profileId: string;
  value: BrandCreative;
  onChange: (value: BrandCreative) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslation('creation');
  const stores = useQuery({
    queryKey: ['spotlight-stores', accountId, profileId],
    enabled: !!accountId,
    queryFn: () => storesApi.list(profileId || null, accountId),
  });
  const pages = (stores.data ?? []).filter((p) => !!p.storePageUrl);
  const ofBrand = pages.filter((p) => !b.brandEntityId || p.brandEntityId === b.brandEntityId);
  const landing = pages.find((p) => p.storePageUrl === b.landingPageUrl);
  const sameStore = landing ? pages.filter((p) => p.entityId === landing.entityId) : [];
  const pageLabel = (p: StorePage) => p.storePageName || p.storePageUrl || '';
  if (stores.isError)
    return <LoadFailed error={stores.error} onRetry={() => void stores.refetch()} />;
  return (
    <Stack gap="xs">
      <Select
        label={t('brand.landing')}
        data={ofBrand.map((p) => ({ value: p.storePageUrl ?? '', label: pageLabel(p) }))}
        value={b.landingPageUrl || null}
        disabled={disabled || !b.brandEntityId}
        onChange={(v) => onChange(withLanding(b, v ?? ''))}
      />
      <Text size="xs" c="dimmed">
        {t('brand.spotlightHint')}
      </Text>
      {b.subpages.map((page, i) => (
        <Paper key={i} withBorder p="xs" role="group" aria-label={t('brand.subpage', { n: i + 1 })}>
          <Stack gap={4}>
            <Text size="sm" fw={500}>
              {t('brand.subpage', { n: i + 1 })}
            </Text>
            <Select
              size="xs"
              label={t('brand.page')}
              data={sameStore.map((p) => ({ value: p.storePageUrl ?? '', label: pageLabel(p) }))}
              value={page.url || null}
              disabled={disabled || !landing}
              onChange={(v) => {
                const chosen = sameStore.find((p) => p.storePageUrl === v);
                onChange(
                  withSubpage(b, i, {
                    url: v ?? '',
                    pageTitle: (chosen?.storePageName ?? '').slice(0, PAGE_TITLE_MAX),
                    asin: '',
                  }),
                );
              }}
            />
            <TextInput
              size="xs"
              label={t('brand.pageTitle')}
              maxLength={PAGE_TITLE_MAX}
              value={page.pageTitle}
              disabled={disabled}
              onChange={(e) => onChange(withSubpage(b, i, { pageTitle: e.currentTarget.value }))}
            />
            <PageAsin
              accountId={accountId}
              url={page.url}
              value={page.asin}
              disabled={disabled}
              onChange={(asin) => onChange(withSubpage(b, i, { asin }))}
            />
          </Stack>
        </Paper>
      ))}
    </Stack>
  );
}

function PageAsin({
  accountId,
  url,
  value,
  onChange,
  disabled,
}: {
  accountId: string;
  url: string;
  value: string;
  onChange: (asin: string) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslation('creation');
  const products = useQuery({
    queryKey: ['spotlight-products', accountId, url],
    enabled: !!accountId && !!url,
    queryFn: () => storesApi.asinsByUrl(url, accountId),
  });
  if (products.isError)
    return <LoadFailed error={products.error} onRetry={() => void products.refetch()} />;
  return (
    <Select
      size="xs"
      label={t('brand.pageAsin')}
      data={(products.data?.asins ?? []).map((a) => ({ value: a, label: a }))}
      value={value || null}
      disabled={disabled || !url}
      onChange={(v) => onChange(v ?? '')}
    />
  );
}

/** The creative as the review step shows it; previews as in the section. */
/** The logo and the image or video as they will show, with the review hint. */
function CreativePreviews({
  accountId,
  creative: b,
}: {
  accountId: string;
  creative: BrandCreative;
}) {
  const { t } = useTranslation('creation');
  const video = usesVideo(b.format);
  const media = video ? b.videoAssetId : b.imageAssetId;
  return (
    <>
      <Group align="start">
        {usesLogo(b.format) && b.logoAssetId && (
          <AssetPreview
            key={b.logoAssetId}
            accountId={accountId}
            assetId={b.logoAssetId}
            kind="image"
            label={t('brand.logo')}
          />
        )}
        {b.format !== 'storeSpotlight' && media && (
          <AssetPreview
            key={media}
            accountId={accountId}
            assetId={media}
            kind={video ? 'video' : 'image'}
            label={video ? t('brand.video') : t('brand.image')}
          />
        )}
      </Group>
      <Text size="xs" c="dimmed">
        {t('brand.reviewHint')}
      </Text>
    </>
  );
}

export function BrandCreativeSummary({
  accountId,
  value: b,
}: {
  accountId: string;
  value: BrandCreative;
}) {
  const { t } = useTranslation('creation');
  const video = usesVideo(b.format);
  const lines: string[] = [];
  if (b.format === 'video') {
    if (b.productAsins[0]) lines.push(`https://www.amazon.com/dp/${b.productAsins[0]}`);
  } else {
    lines.push([b.brandName, b.headline].filter(Boolean).join(' · '));
    if (usesLanding(b.format)) lines.push(b.landingPageUrl);
    lines.push(`${t('brand.logo')}: ${b.logoAssetId || '—'}`);
  }
  if (b.format === 'storeSpotlight') {
    for (const p of b.subpages) lines.push(`${[p.pageTitle, p.asin].join(' · ')} · ${p.url}`);
  } else {
    lines.push(
      `${video ? t('brand.video') : t('brand.image')}: ${(video ? b.videoAssetId : b.imageAssetId) || '—'}`,
    );
  }
  return (
    <Paper withBorder p="sm" data-testid="brand-preview">
      <Stack gap={4}>
        <Text fw={600}>
          {t(`brand.formats.${b.format}`)} · {t('brand.preview')}
        </Text>
        {lines.map((l, i) => (
          <Text key={i} size="sm" style={{ overflowWrap: 'anywhere' }}>
            {l}
          </Text>
        ))}
        <CreativePreviews accountId={accountId} creative={b} />
      </Stack>
    </Paper>
  );
}
