// Translations from the locale files bundled per language. A language's namespaces arrive in one
// module, requested as soon as the language is known, so nothing waits on one fetch per file.
import type { BackendModule, ReadCallback } from 'i18next';

/** Namespace (file name without ".json") to its texts. */
type Bundle = Record<string, Record<string, unknown>>;
type Files = Record<string, Record<string, unknown>>;

const loaders: Record<string, () => Promise<{ default: Files }>> = {
  'zh-CN': () => import('./bundles/zh-CN'),
  'en-US': () => import('./bundles/en-US'),
};

const byNamespace = (files: Files): Bundle =>
  Object.fromEntries(
    Object.entries(files).map(([file, texts]) => [file.replace(/^.*\/|\.json$/g, ''), texts]),
  );

const requested = new Map<string, Promise<Bundle | null>>();

/** Starts loading a language's texts (once); null for a language without locale files. */
export function loadLanguage(language: string): Promise<Bundle | null> {
  let bundle = requested.get(language);
  if (!bundle) {
    const load = loaders[language];
    bundle = load ? load().then((m) => byNamespace(m.default)) : Promise.resolve(null);
    // A failed load may be tried again.
    bundle.catch(() => requested.delete(language));
    requested.set(language, bundle);
  }
  return bundle;
}

export const bundledBackend: BackendModule = {
  type: 'backend',
  init() {},
  read(language: string, namespace: string, callback: ReadCallback) {
    // Bare forms ("zh", "en") and unknown languages have no files: nothing to add, no request.
    loadLanguage(language).then(
      (bundle) => callback(null, bundle?.[namespace] ?? {}),
      (error: unknown) => callback(error instanceof Error ? error.message : String(error), false),
    );
  },
};
