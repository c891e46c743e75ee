// The product access check: may this user enter this product?
import { platformEndpoints, type ProductAccessAnswer } from '../foundation/api/catalogue/platform';
import { call } from '../foundation/api/endpoint';
import { isApiError } from '../foundation/api/request';
import type { TokenRecord } from '../identity/session/tokens';

export const ACCESS_TEXTS = {
  forbidden: '当前账号未获授权使用此应用，请联系管理员单独授权。',
  unavailable: '暂时无法验证应用授权，请重试。',
  mismatch: '应用授权验证失败，请重试。',
  timeout: '应用授权验证超时，请重试。',
  checkingHeading: '正在验证应用授权',
  checkingText: '请稍候…',
  refusedHeading: '无法进入此应用',
  recheck: '重新检查',
  signOut: '退出当前账号',
} as const;

export const ACCESS_TIMEOUT_MS = 10_000;
export const ACCESS_RECHECK_MS = 60_000;

/** Resolves when access is granted; rejects with the text to show. */
export async function checkProductAccess(
  productId: string,
  record: TokenRecord | null,
  signal: AbortSignal,
): Promise<void> {
  // The record the gate judged, not whatever is stored when the request leaves.
  const headers: Record<string, string> = {};
  if (record?.accessToken) headers.Authorization = `Bearer ${record.accessToken}`;
  if (record?.orgId) headers['X-Enterprise-Id'] = record.orgId;
  let body: ProductAccessAnswer | undefined;
  try {
    body = await call(platformEndpoints.productAccess, {
      params: { id: productId },
      headers,
      signal,
    });
  } catch (error) {
    if (isApiError(error)) {
      throw new Error(error.status === 403 ? ACCESS_TEXTS.forbidden : ACCESS_TEXTS.unavailable);
    }
    // An answer that is not JSON is judged below like any other unusable answer.
    if (!(error instanceof SyntaxError)) throw error;
  }
  if (body?.productId !== productId || body?.authorized !== true) {
    throw new Error(ACCESS_TEXTS.mismatch);
  }
}
