// The report page of one ad type (/reports/sp|sb|sd, or pinned to one product from the business
// route): browse the ingested rows of the scope's account, export the loaded page as CSV, request
// a new report and follow the server's report tasks.
import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Alert, Button, Tabs, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { reportKeys, reportsApi } from '../../foundation/api/catalogue/reports';
import { useAccess } from '../../foundation/access';
import { PageFrame, PageHeading, DataNote } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { ReportDetails } from './ReportDetails';
import { ReportTasks } from './ReportTasks';
import { RequestDialog } from './RequestDialog';
import {
  attributionFor,
  dimensionForKind,
  initialKind,
  type AdType,
  type Dimension,
} from './reportModel';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Text.css';
import './reports.css';

export interface ReportsPageProps {
  adType?: AdType;
  asin?: string | null;
  sku?: string | null;
}

export default function ReportsPage({ adType = 'sp', asin, sku }: ReportsPageProps) {
  // The page's own state starts afresh for another type or product.
  return (
    <ReportsView
      key={`${adType}|${asin ?? ''}|${sku ?? ''}`}
      adType={adType}
      asin={asin ?? null}
      sku={sku ?? null}
    />
  );
}

function ReportsView({
  adType,
  asin,
  sku,
}: {
  adType: AdType;
  asin: string | null;
  sku: string | null;
}) {
  const { t } = useTranslation('reports');
  const access = useAccess();
  const { scope, isScopeReady, activeProfile } = useAdsScope();
  const canRequest = access.has('ads:report:read');
  const pinned = Boolean(asin || sku);

  const [view, setView] = useState<'details' | 'tasks'>('details');
  const [kind, setKindState] = useState(() => initialKind(adType, pinned));
  const [dimension, setDimension] = useState<Dimension>(() =>
    dimensionForKind(initialKind(adType, pinned)),
  );
  const [granularity, setGranularity] = useState<'daily' | 'total'>('daily');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [status, setStatus] = useState<string | null>(null);

  const setKind = (next: string) => {
    setKindState(next);
    setDimension(dimensionForKind(next));
  };

  const capabilities = useQuery({
    queryKey: reportKeys.capabilities,
    queryFn: ({ signal }) => reportsApi.capabilities(signal),
  });
  const requestable = capabilities.data?.requestKinds?.includes(kind) ?? false;
  const accountId = scope.adAccountId ?? '';
  const attributionWindow = attributionFor(adType, scope.attributionWindow);

  let capabilityNote: string | null = null;
  if (!requestable)
    capabilityNote = capabilities.isError
      ? t('workbench.capError')
      : capabilities.isPending
        ? t('workbench.capLoading')
        : t('workbench.unsupported');

  return (
    <PageFrame className="talvex-reports" data-testid="reports-page">
      <PageHeading
        title={t(`page.${adType}Title`)}
        actions={
          <Button
            data-testid="report-request"
            disabled={!isScopeReady || !requestable || !canRequest}
            onClick={() => setDialogOpen(true)}
          >
            {t('workbench.request')}
          </Button>
        }
      />
      <ScopeBar fixedAttributionWindow={adType === 'sp' ? undefined : '14d'} />
      <Tabs
        value={view}
        onChange={(v) => setView(v === 'tasks' ? 'tasks' : 'details')}
        aria-label={t('workbench.views')}
      >
        <Tabs.List>
          <Tabs.Tab value="details">{t('workbench.details')}</Tabs.Tab>
          <Tabs.Tab value="tasks" data-testid="report-tasks-tab">
            {t('workbench.tasks')}
          </Tabs.Tab>
        </Tabs.List>
      </Tabs>
      <div className="talvex-report-notes">
        {status && (
          <Alert variant="light" data-testid="report-status">
            {status}
          </Alert>
        )}
        {!canRequest && <DataNote>{t('workbench.noRequestPermission')}</DataNote>}
        {capabilityNote && (
          <DataNote data-testid="report-capability-note">{capabilityNote}</DataNote>
        )}
        {kind === 'sp_purchased_product' && <DataNote>{t('workbench.purchasedNote')}</DataNote>}
        {adType !== 'sp' && <DataNote>{t('workbench.attribution')}</DataNote>}
        {adType === 'sb' && <DataNote>{t('workbench.sbCoverage')}</DataNote>}
      </div>
      {!isScopeReady ? (
        <Text>{t('workbench.chooseAccount')}</Text>
      ) : view === 'details' ? (
        <ReportDetails
          adType={adType}
          filters={{
            accountId,
            startDate: scope.from,
            endDate: scope.to,
            attributionWindow,
            reportKind: kind,
            dimension,
            granularity,
            ...(asin ? { asin } : {}),
            ...(sku ? { sku } : {}),
          }}
          currency={scope.currency}
          kindLocked={pinned}
          onKind={setKind}
          onDimension={setDimension}
          onGranularity={setGranularity}
        />
      ) : (
        <ReportTasks
          adType={adType}
          accountId={accountId}
          canRead={canRequest}
          onStatus={setStatus}
        />
      )}
      {dialogOpen && (
        <RequestDialog
          kind={kind}
          from={scope.from}
          to={scope.to}
          accountId={accountId}
          profileId={activeProfile ? String(activeProfile.id) : (scope.profileId ?? '')}
          dimension={dimension}
          canSubmit={canRequest}
          onClose={() => setDialogOpen(false)}
          onQueued={(jobId) => {
            setDialogOpen(false);
            setView('tasks');
            setStatus(t('workbench.queued', { id: jobId ?? t('workbench.checkTasks') }));
          }}
          onFailed={(message) => setStatus(message)}
        />
      )}
    </PageFrame>
  );
}
