// The campaign creation wizard (/campaigns/new): four steps build the input, a saved draft is
// previewed by the server, and after explicit approval the server builds the campaign on Amazon in
// the background, paused. The page follows the job every 2 seconds while it runs; an unclear step
// is verified with the id Amazon shows, never retried blind.
import {
  Alert,
  Badge,
  Button,
  Checkbox,
  Group,
  List,
  Modal,
  Paper,
  Select,
  SimpleGrid,
  Stack,
  Table,
  Text,
  TextInput,
  Textarea,
} from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useBlocker, useLocation, useNavigate, useSearchParams } from 'react-router';
import { useAccess } from '../../foundation/access';
import { portfoliosApi } from '../../foundation/api/catalogue/livePortfolios';
import { errorText } from '../../foundation/notifications/toast';
import { PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { closeMainWindow, useWindowCloseGuard } from '../../platform/closeGuard';
import { CataloguePicker } from '../pickers/CataloguePicker';
import { TargetSuggestions } from '../pickers/TargetSuggestions';
import type { AudienceEntry, CategoryTarget } from '../pickers/rules';
import { AudienceChoice } from './AudienceChoice';
import { BrandCreativeSection, BrandCreativeSummary } from './BrandCreativeSection';
import { brandFrom, brandProducts, emptyBrand } from './brandCreative';
import { BULK_LIMIT, dedupe, MATCH_TYPES, parseSkus, type BulkIssue, type MatchType } from './bulkParsing';
import { CategoryChoice } from './CategoryChoice';
import { creationApi, type CreationJob } from './creationJobsApi';
import { DisplayVideoChoice } from './DisplayVideoChoice';
import { CREATE_SCOPES, pagePath } from './launch';
import {
  acceptPolled,
  bulkIssues,
  bulkOf,
  canApprove,
  emptyForm,
  formFromInput,
  inputOf,
  newRequestKey,
  pageOf,
  polling,
  productCount,
  RECEIPT_ID,
  STEP_COUNT,
  stepValid,
  strategiesOf,
  syncLines,
  todayIn,
  TYPE_NAMES,
  TYPE_ORDER,
  typeFromParam,
  unclearStep,
  underWay,
  withTargeting,
  withType,
  type Targeting,
  type WizardForm,
} from './wizardModel';

const STEP_KEYS = ['basic', 'settings', 'entities', 'preview'] as const;

function BulkFeedback({ count, issues, onDedupe }: { count: number; issues: BulkIssue[]; onDedupe: () => void }) {
  const { t } = useTranslation('creation');
  return (
    <Stack gap={2}>
      <Text size="xs">{t('bulk.count', { count, max: BULK_LIMIT })}</Text>
      {issues.map((i) => (
        <Text key={`${i.line}-${i.code}`} size="xs" c="red">
          {t('bulk.line', { line: i.line })} · {t(`bulk.errors.${i.code}`)} {i.value.slice(0, 100)}
        </Text>
      ))}
      {issues.some((i) => i.code === 'duplicate') && (
        <Button size="xs" variant="light" w="fit-content" onClick={onDedupe}>
          {t('bulk.dedupe')}
        </Button>
      )}
    </Stack>
  );
}

/** A category with its refinements, as the review lists it. */
function categoryText(c: CategoryTarget): string {
  const r = { ...c, ...(c.refinements ?? {}) };
  const parts = (['priceMin', 'priceMax', 'ratingMin', 'ratingMax', 'brandId'] as const)
    .filter((k) => r[k] !== undefined && r[k] !== '')
    .map((k) => `${k} ${r[k]}`);
  return [c.name || c.categoryId, c.categoryId, ...parts].filter(Boolean).join(' · ');
}

function useAudienceText() {
  const { t } = useTranslation('creation');
  return (a: AudienceEntry): string =>
    a.event === 'audience'
      ? [a.audienceName || t('audience.standard.title'), a.audienceId].join(' · ')
      : [
          t(`audience.events.${a.event}`),
          t(`audience.relations.${a.relation}`),
          t('audience.days', { count: a.lookback }),
          ...(a.category ? [categoryText(a.category)] : []),
        ].join(' · ');
}

export default function CampaignWizardPage() {
  const { t, i18n } = useTranslation('creation');
  const scope = useAdsScope();
  const access = useAccess();
  const navigate = useNavigate();
  const location = useLocation();
  const queryClient = useQueryClient();
  const [params] = useSearchParams();
  const presetType = typeFromParam(params.get('creationType'));
  const jobParam = params.get('job');
  const account = scope.activeAccount;
  const accountId = account ? String(account.id) : '';
  const profileId = scope.activeProfile ? String((scope.activeProfile as { id?: unknown }).id ?? '') : '';
  const allowed = CREATE_SCOPES.every((s) => access.hasAny(s));
  const usable = allowed && scope.isScopeReady && !!account && account.currencyCode === 'USD';
  const today = todayIn(account?.timezone);

  const [form, setForm] = useState<WizardForm>(() => emptyForm(presetType, today));
  const [step, setStep] = useState(0);
  const [job, setJob] = useState<CreationJob | null>(null);
  const [savedJob, setSavedJob] = useState<CreationJob | null>(null);
  const [baseline, setBaseline] = useState(() => JSON.stringify(inputOf(emptyForm(presetType, today), { accountId, profileId })));
  const [requestKey, setRequestKey] = useState(newRequestKey);
  const [approved, setApproved] = useState(false);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [message, setMessage] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [receipt, setReceipt] = useState('');
  const [mismatch, setMismatch] = useState(false);

  const input = useMemo(() => inputOf(form, { accountId, profileId }), [form, accountId, profileId]);
  const bulk = useMemo(() => bulkOf(form), [form]);
  const shownUnderWay = underWay(job);
  const unsaved = !shownUnderWay && JSON.stringify(input) !== baseline;

  const capabilities = useQuery({
    queryKey: ['ads-creation-capabilities'],
    enabled: allowed,
    queryFn: creationApi.capabilities,
    retry: false,
  });
  const portfolios = useQuery({
    queryKey: ['creation-portfolios', accountId],
    enabled: usable && access.hasAny('ads:portfolio:read', 'ads:portfolio:manage'),
    queryFn: () => portfoliosApi.list(accountId),
  });
  const resume = useQuery({
    queryKey: ['ads-creation-resume', jobParam],
    enabled: !!jobParam && usable,
    queryFn: () => creationApi.get(jobParam ?? ''),
    retry: false,
  });
  const polled = useQuery({
    queryKey: ['ads-creation-job', job?.id],
    enabled: !!job,
    queryFn: () => creationApi.get(job?.id ?? ''),
    refetchInterval: polling(job) ? 2000 : false,
  });

  // A fresh wizard whenever the scope, the type or the job parameter changes.
  useEffect(() => {
    const fresh = emptyForm(presetType, todayIn(account?.timezone));
    setForm(fresh);
    setStep(0);
    setJob(null);
    setSavedJob(null);
    setBaseline(JSON.stringify(inputOf(fresh, { accountId, profileId })));
    setRequestKey(newRequestKey());
    setApproved(false);
    setMessage(null);
    setNotice(null);
    setMismatch(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [accountId, profileId, presetType, jobParam]);

  useEffect(() => {
    const loaded = resume.data;
    if (!loaded) return;
    if (loaded.accountId !== accountId) {
      setMismatch(true);
      return;
    }
    const f = formFromInput(loaded.input);
    setForm(f);
    setJob(loaded);
    setSavedJob(loaded);
    setBaseline(JSON.stringify(inputOf(f, { accountId, profileId })));
    setStep(loaded.status === 'draft' ? 0 : STEP_COUNT - 1);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resume.data]);

  useEffect(() => {
    const next = polled.data;
    if (next && acceptPolled(job, next) && next.version !== job?.version) {
      setJob(next);
      setSavedJob(next);
    }
  }, [polled.data, job]);

  const change = (patch: Partial<WizardForm> | ((f: WizardForm) => WizardForm)) => {
    if (shownUnderWay) return;
    setForm((f) => (typeof patch === 'function' ? patch(f) : { ...f, ...patch }));
    setJob(null); // a new preview is needed
    setApproved(false);
    setRequestKey(newRequestKey());
    setNotice(null);
  };
  const changeType = (type: WizardForm['campaignType']) => change((f) => withType(f, type));
  const audienceText = useAudienceText();

  // One job request at a time; its answer becomes the shown job.
  const run = useCallback(
    async (work: () => Promise<CreationJob>): Promise<CreationJob | null> => {
      if (busyRef.current) return null;
      busyRef.current = true;
      setBusy(true);
      setMessage(null);
      try {
        const answer = await work();
        setJob(answer);
        setSavedJob(answer);
        queryClient.setQueryData(['ads-creation-job', answer.id], answer);
        void queryClient.invalidateQueries({ queryKey: scope.scopedQueryKey(['creation-jobs']) });
        return answer;
      } catch (e) {
        setMessage(errorText(e));
        return null;
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [queryClient, scope],
  );

  const save = async (): Promise<CreationJob | null> => {
    if (bulkIssues(form) > 0) {
      setMessage(t('bulk.fixBeforeSave'));
      return null;
    }
    const current = JSON.stringify(input);
    const last = savedJob && (savedJob.status === 'draft' || savedJob.status === 'ready') ? savedJob : null;
    const answer = await run(() => (last ? creationApi.updateDraft(last, input) : creationApi.save(requestKey, input)));
    if (answer) {
      setBaseline(current);
      setNotice(t('draftSaved'));
    }
    return answer;
  };
  const prepare = async () => {
    const target = job ?? (await save());
    if (target) await run(() => creationApi.preview(target));
  };
  const act = (work: (j: CreationJob) => Promise<CreationJob>) => () => {
    if (job) void run(() => work(job));
  };

  // Leave guard: in-app navigation and a reload or close of the web view.
  const guard = unsaved || busy;
  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      guard &&
      (currentLocation.pathname !== nextLocation.pathname || currentLocation.search !== nextLocation.search),
  );
  useEffect(() => {
    if (!guard) return;
    const hold = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', hold);
    return () => window.removeEventListener('beforeunload', hold);
  }, [guard]);
  // Closing the desktop window asks the same question as leaving by navigation.
  const [closeAsked, setCloseAsked] = useState(false);
  useWindowCloseGuard(guard, () => setCloseAsked(true));
  const asking = blocker.state === 'blocked' || closeAsked;
  const stay = () => {
    setCloseAsked(false);
    blocker.reset?.();
  };
  const discard = () => {
    if (closeAsked) void closeMainWindow();
    else blocker.proceed?.();
  };

  const capsReady = capabilities.isSuccess;
  const types = TYPE_ORDER.filter((x) => capabilities.data?.campaignTypes.includes(x) ?? true);
  const kinds = (capabilities.data?.targetingByType[form.campaignType] ??
    (form.campaignType === 'sponsoredBrands'
      ? ['keywords']
      : form.campaignType === 'sponsoredDisplay'
        ? ['products']
        : ['auto', 'keywords', 'products'])) as Targeting[];
  const readOnly = shownUnderWay;
  const unclear = unclearStep(job);
  const approvable = canApprove(job);
  const portfolioName = (id: string) =>
    portfolios.data?.find((p) => p.portfolioId === id || p.id === id)?.portfolioName ?? id;
  const leave = () => void navigate(pagePath(pageOf(form.campaignType), location.search));

  const description = account
    ? [account.accountName || String(account.id), profileId || '—', account.currencyCode ?? '—'].join(' · ')
    : '';

  const summary = (
    <Paper withBorder p="sm">
      <Stack gap={4}>
        <Text fw={600}>{t('summary')}</Text>
        <Text size="sm">
          {t('scope')}: {account?.accountName ?? '—'} · {profileId || '—'}
        </Text>
        <Text size="sm">
          {t('name')}: {form.name || '—'}
        </Text>
        <Text size="sm">
          {t('budget')}: {form.budget} USD
        </Text>
        <Text size="sm">
          {t('start')}: {form.startDate || '—'} · {t('end')}: {form.endDate || '—'}
        </Text>
        <Text size="sm">
          {t('portfolio')}: {form.portfolioId ? portfolioName(form.portfolioId) : t('noPortfolio')}
        </Text>
        <Text size="sm">
          {t('products')}: {productCount(input)}
        </Text>
        <Text size="xs" c="dimmed">
          {t('pausedHint')}
        </Text>
      </Stack>
    </Paper>
  );

  const stepBody = () => {
    if (step === 0)
      return (
        <Stack>
          <TextInput label={t('name')} maxLength={128} value={form.name} disabled={readOnly} onChange={(e) => change({ name: e.currentTarget.value })} />
          <Select
            label={t('type')}
            data={types.map((x) => ({ value: x, label: TYPE_NAMES[x] }))}
            value={form.campaignType}
            disabled={readOnly}
            allowDeselect={false}
            onChange={(v) => v && changeType(v as WizardForm['campaignType'])}
          />
          {portfolios.isError ? (
            <Alert color="yellow">
              <Group justify="space-between">
                <Text size="sm">{t('portfolioError')}</Text>
                <Button size="xs" onClick={() => void portfolios.refetch()}>
                  {t('retry')}
                </Button>
              </Group>
            </Alert>
          ) : (
            <Select
              label={t('portfolio')}
              disabled={readOnly || !access.hasAny('ads:portfolio:read', 'ads:portfolio:manage')}
              data={[
                { value: '', label: t('noPortfolio') },
                ...(portfolios.data ?? [])
                  .filter((p) => (p.state ?? '').toUpperCase() !== 'ARCHIVED')
                  .map((p) => ({ value: p.portfolioId || p.id, label: p.portfolioName || p.id })),
              ]}
              value={form.portfolioId}
              allowDeselect={false}
              onChange={(v) => change({ portfolioId: v ?? '' })}
            />
          )}
          <Group grow>
            <TextInput type="date" label={t('start')} value={form.startDate} disabled={readOnly} onChange={(e) => change({ startDate: e.currentTarget.value })} />
            <TextInput type="date" label={t('end')} value={form.endDate} disabled={readOnly} onChange={(e) => change({ endDate: e.currentTarget.value })} />
          </Group>
        </Stack>
      );
    if (step === 1)
      return (
        <Stack>
          <TextInput label={t('budget')} inputMode="decimal" value={form.budget} disabled={readOnly} onChange={(e) => change({ budget: e.currentTarget.value })} />
          <Select
            label={t('strategy')}
            data={strategiesOf(form.campaignType).map((s) => ({ value: s, label: t(`strategyValue.${s}`) }))}
            value={form.strategy}
            allowDeselect={false}
            disabled={readOnly}
            onChange={(v) => v && change({ strategy: v as WizardForm['strategy'] })}
          />
          <Select
            label={t('targeting')}
            data={kinds.map((k) => ({ value: k, label: t(`targetingValue.${k}`) }))}
            value={form.targeting}
            allowDeselect={false}
            disabled={readOnly}
            onChange={(v) => v && change((f) => withTargeting(f, v as Targeting))}
          />
          <Text size="sm" c="dimmed">
            {t('pausedHint')}
          </Text>
        </Stack>
      );
    if (step === 2) {
      const sb = form.campaignType === 'sponsoredBrands';
      const sd = form.campaignType === 'sponsoredDisplay';
      const skus = parseSkus(form.skuText);
      const asins = bulk.asins.entries.map((e) => e.asin);
      const brand = form.brand ?? emptyBrand();
      return (
        <Stack>
          <TextInput label={t('group')} maxLength={128} value={form.adGroupName} disabled={readOnly} onChange={(e) => change({ adGroupName: e.currentTarget.value })} />
          <TextInput label={t('bid')} inputMode="decimal" value={form.bid} disabled={readOnly} onChange={(e) => change({ bid: e.currentTarget.value })} />
          {sd && capabilities.data?.displayFormats.includes('video') && (
            <DisplayVideoChoice accountId={accountId} value={form.displayVideo} disabled={readOnly} onChange={(displayVideo) => change({ displayVideo })} />
          )}
          {sb ? (
            <BrandCreativeSection
              accountId={accountId}
              profileId={profileId}
              value={brand}
              formats={capabilities.data?.brandFormats}
              disabled={readOnly}
              onChange={(next) => change({ brand: next })}
            />
          ) : (
            <>
              <CataloguePicker
                accountId={accountId}
                value={skus}
                max={20}
                onChange={(next) => change((f) => ({ ...f, skuText: syncLines(f.skuText, skus, next, (x) => x.trim()) }))}
              />
              <details>
                <summary>
                  <Text span size="sm">{t('catalog.manual')}</Text>
                </summary>
                <Textarea label={t('skus')} description={t('skuHint')} autosize minRows={2} value={form.skuText} disabled={readOnly} onChange={(e) => change({ skuText: e.currentTarget.value })} />
              </details>
            </>
          )}
          {form.targeting === 'auto' && <Text size="sm">{t('autoHint')}</Text>}
          {form.targeting === 'audiences' && (
            <AudienceChoice
              accountId={accountId}
              profileId={profileId}
              value={form.audiences}
              disabled={readOnly}
              onChange={(audiences) => change({ audiences })}
            />
          )}
          {form.targeting === 'keywords' && (
            <>
              <Select
                label={t('match')}
                data={MATCH_TYPES.map((m) => ({ value: m, label: m }))}
                value={form.defaultMatch}
                allowDeselect={false}
                disabled={readOnly}
                onChange={(v) => v && change({ defaultMatch: v as MatchType })}
              />
              <Textarea
                label={t('keywords')}
                description={t('bulk.keywordHint')}
                autosize
                minRows={4}
                value={form.keywordText}
                disabled={readOnly}
                onChange={(e) => change({ keywordText: e.currentTarget.value })}
              />
              <BulkFeedback
                count={bulk.keywords.entries.length}
                issues={bulk.keywords.issues}
                onDedupe={() => change({ keywordText: dedupe(form.keywordText, bulk.keywords.issues) })}
              />
            </>
          )}
          {form.targeting === 'products' && (
            <>
              {sd ? (
                <CategoryChoice
                  accountId={accountId}
                  profileId={profileId}
                  skus={skus}
                  value={form.categories}
                  asinCount={asins.length}
                  disabled={readOnly}
                  onChange={(categories) => change({ categories })}
                />
              ) : (
                <TargetSuggestions
                  accountId={accountId}
                  profileId={profileId}
                  campaignType={sb ? 'sb' : 'sp'}
                  skus={sb ? [] : skus}
                  brandAsins={sb ? brand.productAsins : undefined}
                  value={asins}
                  onChange={(next) => change((f) => ({ ...f, asinText: syncLines(f.asinText, asins, next) }))}
                />
              )}
              <Textarea label={t('asins')} autosize minRows={3} value={form.asinText} disabled={readOnly} onChange={(e) => change({ asinText: e.currentTarget.value })} />
              <BulkFeedback
                count={bulk.asins.entries.length + (sd ? form.categories.length : 0)}
                issues={bulk.asins.issues}
                onDedupe={() => change({ asinText: dedupe(form.asinText, bulk.asins.issues) })}
              />
            </>
          )}
        </Stack>
      );
    }
    const shownInput = job?.input ?? input;
    const shownBrand = shownInput.campaignType === 'sponsoredBrands' ? brandFrom(shownInput.brand) : null;
    const products = shownBrand ? brandProducts(shownBrand) : shownInput.skus;
    return (
      <Stack>
        <SimpleGrid cols={2}>
          <Text size="sm">{t('type')}: {TYPE_NAMES[shownInput.campaignType]}</Text>
          <Text size="sm">{t('name')}: {shownInput.name}</Text>
          <Text size="sm">{t('budget')}: {shownInput.budget} USD</Text>
          <Text size="sm">{t('group')}: {shownInput.adGroupName}</Text>
          <Text size="sm">{t('portfolio')}: {shownInput.portfolioId ? portfolioName(shownInput.portfolioId) : t('noPortfolio')}</Text>
          <Text size="sm">
            {shownBrand?.format === 'storeSpotlight'
              ? `${t('brand.pageCount')}: ${products.length}`
              : `${t('products')}: ${productCount(shownInput)}`}
          </Text>
          <Text size="sm">{t('bid')}: {shownInput.bid} USD</Text>
          <Text size="sm">{t('targeting')}: {t(`targetingValue.${shownInput.targeting}`)}</Text>
          <Text size="sm">{t('strategy')}: {t(`strategyValue.${shownInput.strategy}`)}</Text>
          <Text size="sm">{t('start')}: {shownInput.startDate} · {t('end')}: {shownInput.endDate ?? '—'}</Text>
        </SimpleGrid>
        <List size="sm" data-testid="review-products">
          {products.map((s, i) => <List.Item key={`product-${i}-${s}`}>{s}</List.Item>)}
        </List>
        <List size="sm" data-testid="review-targets">
          {shownInput.keywords.map((k) => <List.Item key={`kw-${k.text}-${k.match}`}>{[k.text, k.match, `${k.bid} USD`].join(' · ')}</List.Item>)}
          {(shownInput.audiences ?? []).map((a, i) => <List.Item key={`aud-${i}`}>{audienceText(a)}</List.Item>)}
          {(shownInput.categories ?? []).map((c) => <List.Item key={`cat-${c.categoryId}`}>{categoryText(c)}</List.Item>)}
          {shownInput.asins.map((a) => <List.Item key={`asin-${a}`}>{a}</List.Item>)}
        </List>
        {shownInput.displayVideo && (
          <Text size="sm">
            {t('displayVideo.title')}: {shownInput.displayVideo.assetId} · {t('displayVideo.version')} {shownInput.displayVideo.assetVersion}
            <Text span size="xs" c="dimmed" display="block">{t('displayVideo.hint')}</Text>
          </Text>
        )}
        {shownBrand && <BrandCreativeSummary accountId={accountId} value={shownBrand} />}
        <Text size="sm" c="dimmed">{t('pausedHint')}</Text>
        {job && (
          <Stack gap="xs" data-testid="creation-job">
            <Group>
              <Badge
                data-testid="creation-job-status"
                data-status={job.status}
                color={job.status === 'succeeded' ? 'green' : job.status === 'unknown' ? 'yellow' : 'gray'}
              >
                {t(`statusValue.${job.status}`)}
              </Badge>
              <Text size="sm">{t('jobId', { id: job.id })}</Text>
              {job.status === 'ready' && job.previewExpiresAt && (
                <Text size="xs" c="dimmed">{t('expires', { time: new Date(job.previewExpiresAt).toLocaleTimeString(i18n.language) })}</Text>
              )}
            </Group>
            {job.error && <Text size="sm" c="orange">{job.error}</Text>}
            {job.steps.length === 0 ? (
              <Text size="sm">{t('needPreview')}</Text>
            ) : (
              <Table striped>
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>{t('entity')}</Table.Th>
                    <Table.Th>{t('status')}</Table.Th>
                    <Table.Th>{t('platformId')}</Table.Th>
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {job.steps.map((s) => (
                    <Table.Tr key={s.key}>
                      <Table.Td>{s.key}</Table.Td>
                      <Table.Td>{t(`statusValue.${s.state}`)}</Table.Td>
                      <Table.Td>{s.platformId ?? '—'}</Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
            )}
            {job.status === 'unknown' && (
              <Alert color="yellow">
                <Stack gap="xs">
                  <Text size="sm">{t('reconcileHint')}</Text>
                  {unclear ? (
                    <Group align="flex-end">
                      <TextInput label={`${t('receiptId')} (${unclear.key})`} value={receipt} onChange={(e) => setReceipt(e.currentTarget.value.trim())} />
                      <Button disabled={busy || !RECEIPT_ID.test(receipt)} onClick={act((j) => creationApi.reconcile(j, unclear.key, receipt))}>
                        {t('verifyReceipt')}
                      </Button>
                    </Group>
                  ) : (
                    <Button w="fit-content" disabled={busy} onClick={act(creationApi.recover)}>
                      {t('resumeSafe')}
                    </Button>
                  )}
                </Stack>
              </Alert>
            )}
          </Stack>
        )}
        {approvable && (
          <Checkbox label={t('approval')} checked={approved} onChange={(e) => setApproved(e.currentTarget.checked)} />
        )}
      </Stack>
    );
  };

  return (
    <PageFrame code="B04">
      <PageHeading title={t('title')}>
        <Text size="sm" c="dimmed">{description}</Text>
      </PageHeading>
      <fieldset disabled={unsaved || shownUnderWay || busy} style={{ border: 0, padding: 0, margin: 0 }}>
        <ScopeBar />
      </fieldset>
      {!usable ? (
        <Alert color="yellow">{t('scopeRequired')}</Alert>
      ) : mismatch ? (
        <Alert color="yellow">{t('resumeScopeMismatch')}</Alert>
      ) : (
        <Group align="flex-start" grow wrap="nowrap">
          <Stack style={{ flex: 3 }}>
            {capabilities.isError && <Alert color="red">{t('unavailable')} {errorText(capabilities.error)}</Alert>}
            <Text size="sm" fw={600}>{t('stepsLabel')}</Text>
            <Group component="ol" gap="md" style={{ listStyle: 'none', padding: 0 }}>
              {STEP_KEYS.map((k, i) => (
                <li key={k} style={{ fontWeight: i === step ? 700 : 400 }} aria-current={i === step ? 'step' : undefined}>
                  {i < step ? '✓' : i + 1} · {t(`step.${k}`)}
                </li>
              ))}
            </Group>
            {stepBody()}
            {notice && <Text size="sm" c="green">{notice}</Text>}
            {message && <Alert color="red" data-testid="creation-error">{message}</Alert>}
            <Group data-testid="wizard-actions">
              {step > 0 && (
                <Button variant="default" disabled={busy} onClick={() => { setStep(step - 1); setApproved(false); }}>
                  {t('back')}
                </Button>
              )}
              {step < STEP_COUNT - 1 && (
                <Button disabled={!capsReady || !stepValid(form, step) || !types.includes(form.campaignType)} onClick={() => setStep(step + 1)}>
                  {t('next')}
                </Button>
              )}
              {!shownUnderWay && (
                <Button variant="default" disabled={busy || !capsReady || !scope.isScopeReady} onClick={() => void save()}>
                  {t('saveDraft')}
                </Button>
              )}
              {step === STEP_COUNT - 1 && !shownUnderWay && (
                <Button variant="light" disabled={busy || !capsReady || !stepValid(form, 2)} onClick={() => void prepare()}>
                  {t('prepare')}
                </Button>
              )}
              {step === STEP_COUNT - 1 && approvable && (
                <Button disabled={busy || !approved} onClick={act(creationApi.confirm)}>
                  {t('submit')}
                </Button>
              )}
              {job?.status === 'failed' && (
                <Button disabled={busy} onClick={act(creationApi.retry)}>{t('retry')}</Button>
              )}
              {job && ['draft', 'ready', 'queued'].includes(job.status) && (
                <Button color="red" variant="light" disabled={busy} onClick={act(creationApi.cancel)}>
                  {t('cancel')}
                </Button>
              )}
              <Button variant="subtle" onClick={leave}>
                {polling(job) ? t('background') : t('close')}
              </Button>
            </Group>
          </Stack>
          <div style={{ flex: 1 }}>{summary}</div>
        </Group>
      )}
      <Modal
        opened={asking}
        onClose={() => !busy && stay()}
        withCloseButton={!busy}
        closeOnClickOutside={!busy}
        closeOnEscape={!busy}
        title={t('leave.title')}
      >
        <Text size="sm">{busy ? t('leave.busy') : t('leave.description')}</Text>
        <Group justify="flex-end" mt="md">
          <Button variant="default" onClick={stay}>
            {t('leave.stay')}
          </Button>
          <Button color="red" disabled={busy} onClick={discard}>
            {t('leave.discard')}
          </Button>
        </Group>
      </Modal>
    </PageFrame>
  );
}
