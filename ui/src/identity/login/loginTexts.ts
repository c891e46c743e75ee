// Built-in texts of the sign-in page.
export const LOGIN_TEXTS = {
  company: '公司名称',
  companyPlaceholder: '请输入公司名称',
  username: '用户名',
  usernamePlaceholder: '请输入用户名',
  password: '密码',
  passwordPlaceholder: '请输入密码',
  fillAll: '请填写所有字段',
  signIn: '登录',
  signingIn: '登录中...',
  savePasswordPrompt: '是否保存密码到本设备？',
  savePasswordYes: '保存',
  savePasswordNo: '不保存',
  savedPasswordHint: '已保存密码 · 点击清除',
  ssoEnforced: '该企业已启用强制 SSO 登录,请使用下方第三方账号登录',
  clearHistory: '清除本设备登录历史',
  enterprise: '企业:',
  registerLink: '没有账号？立即注册',
  dataProtected: '您的数据受 AES-256 加密保护',
  featureSecurity: '🔒 企业级安全',
  featureMultiAccount: '👥 多账号管理',
  featureCloudSync: '☁️ 云端同步',
  loginFailed: '登录失败,请重试',
  or: '或',
  orUseSso: '使用第三方账号登录',
  ssoNeedCompany: '请先输入公司名称,再使用第三方账号登录',
  loginWith: {
    feishu: '使用飞书登录',
    dingtalk: '使用钉钉登录',
    wecom: '使用企业微信登录',
  },
} as const;

export type ProviderId = 'feishu' | 'dingtalk' | 'wecom';

export interface Provider {
  id: ProviderId;
  logo: string;
  alt: string;
  color: string;
}

export const PROVIDERS: readonly Provider[] = [
  { id: 'feishu', logo: '/assets/providers/feishu.svg', alt: 'Feishu / Lark', color: '#00D6B9' },
  { id: 'dingtalk', logo: '/assets/providers/dingtalk.svg', alt: 'DingTalk', color: '#1677FF' },
  { id: 'wecom', logo: '/assets/providers/wecom.svg', alt: 'WeCom', color: '#07C160' },
];
