// Starts the translation layer without putting it in the start bundle: the sign-in page carries
// its own texts, so i18next and the language's texts load beside it, both requested at once.
import { loadLanguage } from './bundledBackend';
import { chooseLanguage } from './language';
import { FALLBACK_LANGUAGE } from './namespaces';

let registered: Promise<void> | null = null;

/** Resolves once the translation layer is registered with React (its texts may still be loading). */
export function startTranslations(): Promise<void> {
  if (!registered) {
    const language = chooseLanguage();
    void loadLanguage(language).catch(() => {});
    if (language !== FALLBACK_LANGUAGE) void loadLanguage(FALLBACK_LANGUAGE).catch(() => {});
    registered = import('./i18n').then((m) => {
      void m.initI18n(language);
    });
  }
  return registered;
}
