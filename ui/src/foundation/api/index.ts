export { API_BASE, MOCK_AUTH } from './config';
export { call, endpoint, endpointUrl, fillPath, invalidateAfter } from './endpoint';
export type { CallArgs, Endpoint, EndpointOptions, Method, PathParams } from './endpoint';
export {
  ApiError,
  buildUrl,
  createRequest,
  isApiError,
  jsonBody,
  request,
  serverMessage,
  streamConfig,
} from './request';
export type { Identity, RequestConfig, RequestFn, RequestOptions } from './request';
export { fixedQuery, optionalQuery, seg } from './query';
export type { QueryParams, QueryValue } from './query';
export { createQueryClient } from './queryClient';
