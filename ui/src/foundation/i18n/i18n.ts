// The translation layer: i18next over the embedded locale files. The language comes from local
// storage only and is fixed for the life of the page.
import i18next, { type i18n as I18n } from 'i18next';
import HttpBackend from 'i18next-http-backend';
import { initReactI18next } from 'react-i18next';
import { MARKS, markTime } from '../../platform/startupMarks';
import { getItem, setItem } from '../../platform/storage';
import {
  DEFAULT_NAMESPACE,
  FALLBACK_LANGUAGE,
  LANGUAGE_KEY,
  LOAD_PATH,
  START_NAMESPACES,
} from './namespaces';

/** The stored language, else "zh-CN"; the choice is written back. */
export function chooseLanguage(): string {
  const stored = getItem('local', LANGUAGE_KEY);
  const language = stored && stored.trim() ? stored.trim() : FALLBACK_LANGUAGE;
  setItem('local', LANGUAGE_KEY, language);
  return language;
}

export const i18n: I18n = i18next.createInstance();

let initialised: Promise<unknown> | null = null;

/** Starts loading the start namespaces; screens suspend until theirs are in. */
export function initI18n(language = chooseLanguage()): Promise<unknown> {
  if (initialised) return initialised;
  initialised = i18n
    .use(HttpBackend)
    .use(initReactI18next)
    .init({
      lng: language,
      fallbackLng: FALLBACK_LANGUAGE,
      // Looked up in the language, its bare form ("zh", "en") and then the fallback.
      load: 'all',
      ns: [...START_NAMESPACES],
      defaultNS: DEFAULT_NAMESPACE,
      backend: { loadPath: LOAD_PATH },
      // Ten requests at once; 5xx and network failures retried five times from 350 ms, doubling.
      maxParallelReads: 10,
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
