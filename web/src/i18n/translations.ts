import { en } from './locales/en';
import { zhCN } from './locales/zh-CN';
import { zhTW } from './locales/zh-TW';

export type { TranslationTable } from './locales/en';

// The three languages the preferences window offers, by code.
export const LANGUAGES = ['en', 'zh-TW', 'zh-CN'] as const;
export type Language = (typeof LANGUAGES)[number];

export const NAMESPACES = ['common', 'login', 'sidebar', 'tasks', 'preferences'] as const;
export type Namespace = (typeof NAMESPACES)[number];

export const translations = {
  en,
  'zh-TW': zhTW,
  'zh-CN': zhCN,
} satisfies Record<Language, typeof en>;
