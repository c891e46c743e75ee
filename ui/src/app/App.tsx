// The UI's nesting, outermost first: product access gate, identity remount boundary, query cache,
// theme preference, component kit with the toast host, and the page tree.
import { MantineProvider } from '@mantine/core';
import { lazy, Suspense } from 'react';
import type { ReactNode } from 'react';
import { ToastHost } from '../foundation/notifications/toast';
import { cssVariablesResolver, mantineTheme } from '../foundation/theme/mantineTheme';
import { ThemePreferenceProvider, useResolvedTheme } from '../foundation/theme/ThemeProvider';
import { AuthProvider } from '../identity/session/AuthProvider';
import { AuthGuard } from './AuthGuard';
import { IdentityBoundary } from './IdentityBoundary';
import { ProductAccessGate } from './ProductAccessGate';
import { QueryCache } from './QueryCache';
import { SignedOutRouter } from './SignedOutRouter';
import { LoadingFallback } from './StatusScreen';

export const PRODUCT_ID = 'ads';

// The signed-in workspace (frame, scope, tabs) loads on demand; the start bundle carries the sign-in.
const Workspace = lazy(() => import('./Workspace').then((m) => ({ default: m.Workspace })));

function ComponentKit({ children }: { children: ReactNode }) {
  const resolved = useResolvedTheme();
  return (
    <MantineProvider
      theme={mantineTheme}
      cssVariablesResolver={cssVariablesResolver}
      forceColorScheme={resolved}
    >
      {children}
    </MantineProvider>
  );
}

export function PageTree() {
  return (
    <AuthProvider>
      <SignedOutRouter />
      <AuthGuard>
        <Workspace />
      </AuthGuard>
    </AuthProvider>
  );
}

export function App() {
  return (
    <ProductAccessGate productId={PRODUCT_ID}>
      <IdentityBoundary>
        <QueryCache>
          <ThemePreferenceProvider>
            <ComponentKit>
              <Suspense fallback={<LoadingFallback />}>
                <PageTree />
              </Suspense>
              <ToastHost />
            </ComponentKit>
          </ThemePreferenceProvider>
        </QueryCache>
      </IdentityBoundary>
    </ProductAccessGate>
  );
}
