export { API_BASE, CORE_URL, MOCK_AUTH } from './config';
export {
  ApiError,
  buildUrl,
  createRequest,
  currentAccessToken,
  currentOrganisationId,
  isApiError,
  jsonBody,
  request,
  streamConfig,
} from './request';
export type { RequestConfig, RequestFn, RequestOptions } from './request';
export { fixedQuery, optionalQuery, seg } from './query';
export type { QueryParams, QueryValue } from './query';
export { createQueryClient } from './queryClient';
