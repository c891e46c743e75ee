// The product access check: may this user enter this product?
import { API_BASE } from '../foundation/api/config';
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
  const headers: Record<string, string> = {};
  if (record?.accessToken) headers.Authorization = `Bearer ${record.accessToken}`;
  if (record?.orgId) headers['X-Enterprise-Id'] = record.orgId;
  const response = await fetch(`${API_BASE}/platform/products/${encodeURIComponent(productId)}/access`, {
    headers,
    credentials: 'include',
    signal,
  });
  if (response.status === 403) throw new Error(ACCESS_TEXTS.forbidden);
  if (response.status < 200 || response.status > 299) throw new Error(ACCESS_TEXTS.unavailable);
  let body: { productId?: unknown; authorized?: unknown } | null = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (body?.productId !== productId || body?.authorized !== true) {
    throw new Error(ACCESS_TEXTS.mismatch);
  }
}
