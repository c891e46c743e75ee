// Test-only rendering with the providers the foundation components need: component kit with the
// toast host, a query cache without retries, and a translation instance in the chosen language.
import { MantineProvider } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, type RenderResult } from '@testing-library/react';
import { createInstance, type i18n as I18n } from 'i18next';
import type { ReactNode } from 'react';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { ToastHost } from '../notifications/toast';

function polyfillDom() {
  if (!window.matchMedia)
    window.matchMedia = (query: string) =>
      ({
        matches: false,
        media: query,
        onchange: null,
        addEventListener: () => {},
        removeEventListener: () => {},
        addListener: () => {},
        removeListener: () => {},
        dispatchEvent: () => false,
      }) as MediaQueryList;
  if (!('ResizeObserver' in window))
    (window as unknown as { ResizeObserver: unknown }).ResizeObserver = class {
      observe() {}
      unobserve() {}
      disconnect() {}
    };
  if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};
}

export function testI18n(
  lng = 'zh-CN',
  resources: Record<string, Record<string, unknown>> = {},
): I18n {
  const inst = createInstance();
  void inst.use(initReactI18next).init({
    lng,
    fallbackLng: 'zh-CN',
    defaultNS: 'common',
    ns: ['common', ...Object.keys(resources)],
    resources: { [lng]: resources },
    interpolation: { escapeValue: false },
    initAsync: false,
  });
  return inst;
}

export interface TestProviders {
  queryClient: QueryClient;
  i18n: I18n;
}

export function makeProviders(
  lng = 'zh-CN',
  resources?: Record<string, Record<string, unknown>>,
): TestProviders {
  polyfillDom();
  return {
    queryClient: new QueryClient({
      defaultOptions: { queries: { retry: false, gcTime: Infinity }, mutations: { retry: false } },
    }),
    i18n: testI18n(lng, resources),
  };
}

export function Providers({ p, children }: { p: TestProviders; children: ReactNode }) {
  return (
    <I18nextProvider i18n={p.i18n}>
      <QueryClientProvider client={p.queryClient}>
        <MantineProvider env="test">
          {children}
          <ToastHost />
        </MantineProvider>
      </QueryClientProvider>
    </I18nextProvider>
  );
}

export function renderWithProviders(
  ui: ReactNode,
  opts: {
    lng?: string;
    resources?: Record<string, Record<string, unknown>>;
    providers?: TestProviders;
  } = {},
): RenderResult & TestProviders {
  const p = opts.providers ?? makeProviders(opts.lng, opts.resources);
  notifications.clean();
  const result = render(<Providers p={p}>{ui}</Providers>);
  return Object.assign(result, p);
}
