export { chooseLanguage, i18n, initI18n } from './i18n';
export * from './format';
export * from './namespaces';
export { useTranslation, Trans } from 'react-i18next';
