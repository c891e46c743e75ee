// The UI's nesting, outermost first: product access gate, identity remount boundary, theme
// preference, component kit with the toast host, and the page tree. The query cache lives in the
// workspace, the only part that queries; it is still one per identity (the boundary rebuilds it).
import { MantineProvider } from '@mantine/core';
import { lazy, Suspense } from 'react';
import type { ReactNode } from 'react';
import { startTranslations } from '../foundation/i18n/startTranslations';
import { cssVariablesResolver, mantineTheme } from '../foundation/theme/mantineTheme';
import { ThemePreferenceProvider, useResolvedTheme } from '../foundation/theme/ThemeProvider';
import { AuthProvider } from '../identity/session/AuthProvider';
import { AuthGuard } from './AuthGuard';
import { IdentityBoundary } from './IdentityBoundary';
import { ProductAccessGate } from './ProductAccessGate';
import { LoadingFallback } from './StatusScreen';

export const PRODUCT_ID = 'ads';

// The signed-in workspace (frame, scope, tabs) loads on demand; the start bundle carries the sign-in.
// Its screens translate, so it also waits for the translation layer to be registered.
const Workspace = lazy(() =>
  Promise.all([import('./Workspace'), startTranslations()]).then(([m]) => ({ default: m.Workspace })),
);
// Neither holds up the sign-in page: they load beside it, each behind its own boundary.
const SignedOutRouter = lazy(() =>
  import('./SignedOutRouter').then((m) => ({ default: m.SignedOutRouter })),
);
const ToastHost = lazy(() =>
  import('../foundation/notifications/toast').then((m) => ({ default: m.ToastHost })),
);

function ComponentKit({ children }: { children: ReactNode }) {
  const resolved = useResolvedTheme();
  return (
    <MantineProvider
      theme={mantineTheme}
      cssVariablesResolver={cssVariablesResolver}
      forceColorScheme={resolved}
      // All of the kit's variables come from here, so the start carries no static copy of them.
      deduplicateCssVariables={false}
    >
      {children}
    </MantineProvider>
  );
}

export function PageTree() {
  return (
    <AuthProvider>
      <Suspense fallback={null}>
        <SignedOutRouter />
      </Suspense>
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
        <ThemePreferenceProvider>
          <ComponentKit>
            <Suspense fallback={<LoadingFallback />}>
              <PageTree />
            </Suspense>
            <Suspense fallback={null}>
              <ToastHost />
            </Suspense>
          </ComponentKit>
        </ThemePreferenceProvider>
      </IdentityBoundary>
    </ProductAccessGate>
  );
}
