// The signed-in user's profile and avatar.
import { call, endpoint } from '../endpoint';

export interface UserProfile {
  displayName?: string;
  email?: string;
  avatarUrl?: string;
}

export const userKeys = {
  me: ['users', 'me'] as const,
};

export const userEndpoints = {
  me: endpoint<UserProfile>()('GET', '/users/me'),
  savePreset: endpoint<{ avatarUrl: string }, { presetUrl: string }>()(
    'POST',
    '/users/me/avatar/preset',
    { invalidates: [userKeys.me] },
  ),
  upload: endpoint<{ avatarUrl: string }, FormData>()('POST', '/users/me/avatar', {
    invalidates: [userKeys.me],
  }),
};

export const usersApi = {
  getMe: () => call(userEndpoints.me),
  savePreset: (presetUrl: string) => call(userEndpoints.savePreset, { body: { presetUrl } }),
  upload: (image: Blob) => {
    const form = new FormData();
    form.append('file', image, 'avatar.png');
    return call(userEndpoints.upload, { body: form });
  },
};
