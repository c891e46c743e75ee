// The signed-in user's profile and avatar.
import { jsonBody, request } from '../request';

export interface UserProfile {
  displayName?: string;
  email?: string;
  avatarUrl?: string;
  [key: string]: unknown;
}

export const usersApi = {
  getMe: () => request<UserProfile>('/users/me'),
  savePreset: (presetUrl: string) =>
    request<{ avatarUrl: string }>('/users/me/avatar/preset', {
      method: 'POST',
      body: jsonBody({ presetUrl }),
    }),
  upload: (image: Blob) => {
    const form = new FormData();
    form.append('file', image, 'avatar.png');
    return request<{ avatarUrl: string }>('/users/me/avatar', { method: 'POST', body: form });
  },
};
