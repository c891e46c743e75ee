// Who the frame names: profile name, else the session's user name, else the e-mail's local part.

export interface ProfileLike {
  displayName?: unknown;
  email?: unknown;
  avatarUrl?: unknown;
}

/** The stored display name is "company · user"; the user name is the part after " · ". */
export function userNameFromStored(stored: string | null | undefined): string {
  if (!stored) return '';
  const i = stored.indexOf(' · ');
  return (i >= 0 ? stored.slice(i + 3) : stored).trim();
}

export function frameDisplayName(profile: ProfileLike | null, sessionUserName: string): string {
  const fromProfile = typeof profile?.displayName === 'string' ? profile.displayName.trim() : '';
  if (fromProfile) return fromProfile;
  if (sessionUserName.trim()) return sessionUserName.trim();
  const email = typeof profile?.email === 'string' ? profile.email : '';
  const local = email.includes('@') ? email.slice(0, email.indexOf('@')) : email;
  return local.trim() || '用户';
}

export const avatarInitial = (name: string) => (Array.from(name)[0] ?? '').toUpperCase();
