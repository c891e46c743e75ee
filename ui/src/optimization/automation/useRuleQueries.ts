// The page's queries and the invalidation after a change. Keys are scoped to the workspace's
// account and profile, so another scope never shows this one's rules.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { automationApi, automationKeys } from '../../foundation/api/catalogue';
import { useAdsScope } from '../../foundation/scope';

const REFRESH_MS = 30_000;

export function invalidateKey(client: QueryClient, part: string) {
  return client.invalidateQueries({ predicate: (q) => q.queryKey.includes(part) });
}

export function useRuleQueries(tab: string) {
  const scope = useAdsScope();
  const client = useQueryClient();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const ready = scope.isScopeReady && accountId !== '';
  const rules = useQuery({
    queryKey: scope.scopedQueryKey(automationKeys.rules),
    queryFn: () => automationApi.list(accountId),
    enabled: ready,
    // Hourly runs change the last run and the history while the page stays open.
    refetchInterval: REFRESH_MS,
  });
  const executions = useQuery({
    queryKey: scope.scopedQueryKey(automationKeys.executions),
    queryFn: () => automationApi.executions(accountId),
    enabled: ready && tab === 'history',
    refetchInterval: REFRESH_MS,
  });
  const campaigns = useQuery({
    queryKey: scope.scopedQueryKey(automationKeys.campaigns),
    queryFn: () => automationApi.campaigns(accountId),
    enabled: ready,
    retry: 1,
  });
  return {
    scope,
    accountId,
    ready,
    rules,
    executions,
    campaigns,
    refreshRules: () => invalidateKey(client, automationKeys.rules[0]),
    refreshExecutions: () => invalidateKey(client, automationKeys.executions[0]),
  };
}
