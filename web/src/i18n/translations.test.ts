import { renderHook } from '@testing-library/react';
import { useTranslation } from 'react-i18next';
import { beforeEach, describe, expect, it } from 'vitest';
import { followLanguage, i18n, initI18n, LANGUAGES, NAMESPACES, translations } from './index';

type Tree = { [key: string]: string | Tree };

// Every leaf of a language's tables as "namespace:dotted.key" → text.
function leaves(language: (typeof LANGUAGES)[number]): Map<string, string> {
  const out = new Map<string, string>();
  for (const ns of NAMESPACES) {
    const walk = (tree: Tree, path: string[]) => {
      for (const [key, value] of Object.entries(tree)) {
        if (typeof value === 'string') out.set(`${ns}:${[...path, key].join('.')}`, value);
        else walk(value, [...path, key]);
      }
    };
    walk(translations[language][ns] as Tree, []);
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

describe('translation tables', () => {
  const english = leaves('en');

  it('holds the expected number of keys in every namespace', () => {
    const counts = Object.fromEntries(NAMESPACES.map((ns) => [ns, 0]));
    for (const key of english.keys()) counts[key.split(':')[0]] += 1;
    expect(counts).toEqual({ common: 15, login: 8, sidebar: 7, tasks: 33, preferences: 59 });
  });

  it.each(['zh-TW', 'zh-CN'] as const)('%s holds exactly the English keys with the same placeholders', (lng) => {
    const table = leaves(lng);
    expect([...table.keys()].sort()).toEqual([...english.keys()].sort());
    for (const [key, text] of english) {
      expect({ key, placeholders: placeholders(table.get(key)!) }).toEqual({ key, placeholders: placeholders(text) });
      expect(table.get(key)!.trim(), key).not.toBe('');
    }
  });

  it.each(['zh-TW', 'zh-CN'] as const)('%s keeps Latin names and uses full-width punctuation', (lng) => {
    for (const [key, text] of leaves(lng)) {
      // Half-width sentence punctuation between CJK characters is a typo in these tables.
      expect({ key, bad: /[\u4e00-\u9fff][,;:?!]/.test(text) }).toEqual({ key, bad: false });
      if (english.get(key)!.includes('Google')) expect(text, key).toContain('Google');
    }
  });
});

// The program runs on Linux desktops: no text may speak of macOS, the Mac's
// modifier keys or its menu bar, where this system has a system tray.
describe('texts of a Linux program', () => {
  const MAC_TERMS = /macOS|\bMac\b|menu ?bar|\bCmd\b|\bCommand\b|\bOption\b|[⌘⌥⌃]|選單列|菜单栏/i;

  it.each(LANGUAGES)('%s names nothing of macOS', (lng) => {
    expect([...leaves(lng)].filter(([, text]) => MAC_TERMS.test(text))).toEqual([]);
  });
});

// Texts the views ask for: every t('…') call in the sources, with the namespaces that
// file binds through useTranslation. A key without a prefix is looked up only in the
// first namespace of the binding.
describe('keys asked for by the views', () => {
  const sources = import.meta.glob(['../**/*.{ts,tsx}', '!../**/*.test.{ts,tsx}', '!./**'], {
    query: '?raw',
    import: 'default',
    eager: true,
  }) as Record<string, string>;
  const english = leaves('en');

  const asked: Array<{ file: string; key: string }> = [];
  for (const [file, text] of Object.entries(sources)) {
    const bindings = [...text.matchAll(/useTranslation\(\s*([^)]*)\)/g)].map((m) => {
      const names = [...m[1].matchAll(/['"]([\w-]+)['"]/g)].map((n) => n[1]);
      return names[0] ?? 'common';
    });
    const firstNamespaces = bindings.length ? bindings : ['common'];
    for (const m of text.matchAll(/\bt\(\s*(['"])([^'"]+)\1/g)) {
      const key = m[2];
      const candidates = key.includes(':') ? [key] : firstNamespaces.map((ns) => `${ns}:${key}`);
      const found = candidates.some((k) => english.has(k));
      asked.push({ file, key: found ? 'ok' : candidates.join(' | ') });
    }
    // A key built at run time (`common:filters.${name}`) must at least lead into a group.
    for (const m of text.matchAll(/\bt\(\s*`([^`$]*)\$\{/g)) {
      const prefix = m[1];
      const candidates = prefix.includes(':') ? [prefix] : firstNamespaces.map((ns) => `${ns}:${prefix}`);
      const found = candidates.some((p) => [...english.keys()].some((k) => k.startsWith(p)));
      asked.push({ file, key: found ? 'ok' : `${candidates.join(' | ')}…` });
    }
  }

  it('finds every key in the English table', () => {
    expect(asked.filter((a) => a.key !== 'ok')).toEqual([]);
  });
});

describe('translation service', () => {
  beforeEach(async () => {
    initI18n();
    await i18n.changeLanguage('en');
  });

  it.each([
    ['en', 'preferences:about.version', { version: '0.9.1' }, 'Version 0.9.1'],
    ['zh-TW', 'preferences:about.version', { version: '0.9.1' }, '版本 0.9.1'],
    ['zh-CN', 'preferences:about.version', { version: '0.9.1' }, '版本 0.9.1'],
    ['en', 'tasks:deleteDialog.message', { name: '<b>Home</b>' }, 'Are you sure you want to delete "<b>Home</b>"? This action cannot be undone.'],
    ['zh-TW', 'tasks:deleteDialog.message', { name: 'Home' }, '確定要刪除「Home」嗎？此操作無法復原。'],
    ['zh-CN', 'tasks:deleteDialog.message', { name: 'Home' }, '确定要删除「Home」吗？此操作无法撤销。'],
    // A value the caller does not give leaves the placeholder as written.
    ['en', 'preferences:about.failedToCheck', {}, 'Failed to check: {{error}}'],
    // Unknown language codes fall back to English without complaint.
    ['fr', 'login:welcomeBack', {}, 'Welcome back'],
    // The default namespace is common; a missing key shows itself without its prefix.
    ['en', 'loading', {}, 'Loading...'],
    ['en', 'tasks:no.such.key', {}, 'no.such.key'],
  ])('%s %s', async (lng, key, values, expected) => {
    await i18n.changeLanguage(lng);
    expect(i18n.t(key, values)).toBe(expected);
  });

  it('looks up unprefixed keys only in the first bound namespace', () => {
    const { result } = renderHook(() => useTranslation(['tasks', 'common']));
    const { t } = result.current;
    expect(t('newTask')).toBe('New task');
    expect(t('loading')).toBe('loading');
    expect(t('common:loading')).toBe('Loading...');
  });

  it.each([
    ['zh-TW', 'zh-TW'],
    ['zh-CN', 'zh-CN'],
    // A code without a table shows English, and the page says so.
    ['fr', 'en'],
  ])('declares the language %s as <html lang="%s">', async (lng, declared) => {
    await i18n.changeLanguage(lng);
    expect(document.documentElement.lang).toBe(declared);
  });

  it('follows a stored language only when it is set and differs', async () => {
    followLanguage('');
    followLanguage(null);
    expect(i18n.language).toBe('en');
    followLanguage('zh-CN');
    expect(i18n.language).toBe('zh-CN');
    expect(i18n.t('login:signingIn')).toBe('登录中...');
  });
});
