import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import { NAMESPACES, translations } from './translations';

export { LANGUAGES, NAMESPACES, translations } from './translations';
export type { Language, Namespace, TranslationTable } from './translations';

// Set up once per page, before the root view is shown. The tables are bundled,
// so initialisation finishes synchronously and the first paint already has texts.
export function initI18n(): typeof i18n {
  if (i18n.isInitialized) return i18n;
  i18n.on('languageChanged', declareLanguage);
  void i18n.use(initReactI18next).init({
    resources: translations,
    lng: 'en',
    fallbackLng: 'en',
    ns: [...NAMESPACES],
    defaultNS: 'common',
    nsSeparator: ':',
    keySeparator: '.',
    // React escapes every text it renders, so escaping here would double it.
    interpolation: { escapeValue: false },
    initAsync: false,
    react: { useSuspense: false },
  });
  return i18n;
}

// The document names the language its texts are in, so the engine picks the
// glyphs of that language for CJK text and assistive technology reads it as
// such. A code without a table shows English, and so declares "en".
function declareLanguage(): void {
  document.documentElement.lang = i18n.resolvedLanguage ?? 'en';
}

// Switches the page to a stored language; an empty value or the current one
// changes nothing, and a code without a table shows the English texts.
export function followLanguage(language: string | undefined | null): void {
  if (!language || language === i18n.language) return;
  void i18n.changeLanguage(language);
}

export { i18n };
