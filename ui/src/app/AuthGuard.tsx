import { Loader } from '@mantine/core';
import { useRef } from 'react';
import type { ReactNode } from 'react';
import { LoginPage } from '../identity/login/LoginPage';
import { useAuth } from '../identity/session/AuthProvider';
import '@mantine/core/styles/Loader.css';

/**
 * Shows the sign-in page or the protected content by the auth state; never changes a URL. The
 * spinner covers the first restore only: during a sign-in attempt the sign-in page stays mounted so
 * that its fields and its error line survive a failed attempt.
 */
export function AuthGuard({ children }: { children: ReactNode }) {
  const { isAuthenticated, isLoading } = useAuth();
  const settled = useRef(false);
  if (!isLoading) settled.current = true;
  if (isLoading && !settled.current) {
    return (
      <div className="talvex-auth-spinner" data-testid="auth-loading">
        <Loader />
      </div>
    );
  }
  if (isAuthenticated) return <>{children}</>;
  return <LoginPage />;
}
