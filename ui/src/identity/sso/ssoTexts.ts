// Result codes of single sign-on and their built-in texts.
export const SSO_REASON_TEXTS: Record<string, string> = {
  not_found: '该邮箱未加入企业花名册,请联系管理员添加员工后再登录',
  not_provisioned: '您的账号未在 talvex 开通,请联系管理员开启 JIT 自动开通或先手动添加员工',
  left: '员工已离职,无权登录',
  enterprise_disabled: '企业账号已停用,请联系商务恢复',
  no_company: '未找到该公司或企业未启用 SSO,请在登录页核对公司名称后重试',
  no_email: '飞书/钉钉/企微 未返回邮箱,无法定位员工',
  no_binding:
    '该账号尚未绑定 SSO:请先用密码登录;若你的邮箱与企业花名册一致,下次 SSO 登录将自动完成绑定,否则请联系管理员核对邮箱',
  provider_error: '第三方平台错误,请稍后重试或联系管理员',
  linked: '飞书绑定成功',
  link_failed: '飞书绑定失败(该飞书账号可能已绑定其他用户)',
  unknown: 'SSO 登录失败',
};

export const SSO_SUCCESS_CODES = new Set(['linked']);

export const SSO_TEXTS = {
  processing: '正在完成 SSO 登录...',
  back: '返回',
  backToLogin: '返回登录',
} as const;

export const reasonText = (reason: string | null | undefined): string =>
  (reason && Object.prototype.hasOwnProperty.call(SSO_REASON_TEXTS, reason)
    ? SSO_REASON_TEXTS[reason]
    : SSO_REASON_TEXTS.unknown);

export type SsoView =
  | { kind: 'success'; text: string; returnTo: string }
  | { kind: 'error'; text: string; email: string | null }
  | { kind: 'exchange'; ticket: string; returnTo: string };

/** What the page shows for an SSO answer (its query). */
export function classifySsoAnswer(search: string): SsoView {
  const q = new URLSearchParams(search);
  const ok = q.get('ok') === '1';
  const ticket = q.get('ticket') || '';
  const reason = q.get('reason');
  const returnTo = q.get('returnTo') || '/';
  if (ok && !ticket && reason && SSO_SUCCESS_CODES.has(reason)) {
    return { kind: 'success', text: SSO_REASON_TEXTS[reason], returnTo };
  }
  if (!ok || !ticket) return { kind: 'error', text: reasonText(reason), email: q.get('email') || null };
  return { kind: 'exchange', ticket, returnTo };
}

/** An in-app path for `returnTo`: same-origin URLs lose their origin; anything else is "/". */
export function inAppPath(returnTo: string, origin: string): string {
  if (returnTo.startsWith('/') && !returnTo.startsWith('//')) return returnTo;
  try {
    const url = new URL(returnTo);
    if (url.origin === origin) return `${url.pathname}${url.search}` || '/';
  } catch {
    /* not a URL */
  }
  return '/';
}
