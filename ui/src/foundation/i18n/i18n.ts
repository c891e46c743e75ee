// The translation layer: i18next over the locale files, bundled per language. The language comes from local
// storage only and is fixed for the life of the page.
import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { MARKS, markTime } from '../../platform/startupMarks';
import { bundledBackend, loadLanguage } from './bundledBackend';
import { chooseLanguage } from './language';
import {
  DEFAULT_NAMESPACE,
  FALLBACK_LANGUAGE,
  START_NAMESPACES,
} from './namespaces';

export { chooseLanguage };

export const i18n: I18n = i18next.createInstance();

let initialised: Promise<unknown> | null = null;

/** Starts loading the start namespaces; screens suspend until theirs are in. */
export function initI18n(language = chooseLanguage()): Promise<unknown> {
  if (initialised) return initialised;
  // Both texts the start needs are requested at once, before i18next asks for them.
  void loadLanguage(language).catch(() => {});
  void loadLanguage(FALLBACK_LANGUAGE).catch(() => {});
  initialised = i18n
    .use(bundledBackend)
    .use(initReactI18next)
    .init({
      lng: language,
      fallbackLng: FALLBACK_LANGUAGE,
      // Looked up in the language, its bare form ("zh", "en") and then the fallback.
      load: 'all',
      ns: [...START_NAMESPACES],
      defaultNS: DEFAULT_NAMESPACE,
      // A failed bundle load is retried five times from 350 ms, doubling.
      maxRetries: 5,
      retryTimeout: 350,
      // Texts are inserted as they are; React escapes what it renders.
      interpolation: { escapeValue: false },
      returnNull: false,
      react: { useSuspense: true },
    })
    .then((t) => {
      markTime(MARKS.translationsLoaded);
      return t;
    });
  return initialised;
}

export default i18n;
