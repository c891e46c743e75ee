// Where the session keeps its record and what the next start remembers.
export const KEYS = {
  tokens: 'talvex_tokens',
  displayName: 'talvex_display_name',
  avatarUrl: 'talvex_avatar_url',
  authSource: 'talvex_auth_source',
  refreshToken: 'refresh_token',
  sessionUserKey: 'session_user_key',
  selectedOrgId: 'selected_org_id',
} as const;
