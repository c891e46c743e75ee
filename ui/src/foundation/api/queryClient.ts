// The query cache. The library's defaults are the product's: three retries after 1, 2 and 4 s
// (capped at 30 s, paused while hidden or offline), data stale on arrival, refetch when the
// document is visible again or the network returns, unused data kept five minutes. Only mutation
// retries are turned off.
import { QueryClient } from '@tanstack/react-query';

export function createQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: { mutations: { retry: false } } });
}
