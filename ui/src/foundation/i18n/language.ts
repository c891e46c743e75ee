import { getItem, setItem } from '../../platform/storage';
import { FALLBACK_LANGUAGE, LANGUAGE_KEY } from './namespaces';

/** The stored language, else "zh-CN"; the choice is written back. */
export function chooseLanguage(): string {
  const stored = getItem('local', LANGUAGE_KEY);
  const language = stored && stored.trim() ? stored.trim() : FALLBACK_LANGUAGE;
  setItem('local', LANGUAGE_KEY, language);
  return language;
}
