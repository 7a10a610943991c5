import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { AboutTab } from './AboutTab';
import { AccountTab } from './AccountTab';
import { GeneralTab } from './GeneralTab';

import { useApi } from '@/lib/bridge';

import type { Preferences } from '@/lib/bridge';

/** Replaces whole groups of the record and saves it; rejects when the save fails. */
export type PreferencesUpdate = (partial: Partial<Preferences>) => Promise<void>;

type Tab = 'account' | 'general' | 'about';

const TABS: readonly { tab: Tab; icon: string }[] = [
  { tab: 'account', icon: '👤' },
  { tab: 'general', icon: '⚙️' },
  { tab: 'about', icon: 'ℹ️' },
];

/**
 * The preferences window. It reads the record once and always writes the
 * whole of it back, so the native side can store and broadcast it unchanged.
 */
export function PreferencesView() {
  const { t } = useTranslation('preferences');
  const api = useApi();
  const [tab, setTab] = useState<Tab>('account');
  const [preferences, setPreferences] = useState<Preferences | null>(null);
  const [appVersion, setAppVersion] = useState('');
  const [saving, setSaving] = useState(false);
  // Two changes in one moment must both reach the record: each merges into
  // the latest record, not into the one its render saw.
  const current = useRef<Preferences | null>(null);
  const content = useRef<HTMLElement>(null);

  // The tabs share one scrolling column; each opens at its top rather than as
  // far down as the previous tab was scrolled (before the new one is painted).
  useLayoutEffect(() => {
    if (content.current) content.current.scrollTop = 0;
  }, [tab]);

  useEffect(() => {
    let alive = true;
    void (async () => {
      try {
        const record = await api.preferences.get();
        if (!alive) return;
        current.current = record;
        setPreferences(record);
      } catch (failure) {
        console.error('Failed to load preferences:', failure);
        return;
      }
      try {
        const version = await api.getAppVersion();
        if (alive) setAppVersion(version);
      } catch (failure) {
        console.error('Failed to get app version:', failure);
      }
    })();
    return () => {
      alive = false;
    };
  }, [api]);

  const onUpdate = useCallback<PreferencesUpdate>(
    async (partial) => {
      if (current.current === null) return;
      const next: Preferences = { ...current.current, ...partial };
      current.current = next;
      setPreferences(next);
      setSaving(true);
      try {
        await api.preferences.set(next);
      } finally {
        setSaving(false);
      }
    },
    [api],
  );

  if (preferences === null) {
    return (
      <div className="flex h-screen w-full items-center justify-center bg-bg-primary" data-view="PreferencesView">
        <div role="status" className="h-8 w-8 animate-spin rounded-full border-[3px] border-accent border-t-transparent" />
      </div>
    );
  }

  return (
    <div className="flex h-screen w-full bg-bg-primary" data-view="PreferencesView" data-ready>
      <nav className="flex w-[180px] shrink-0 flex-col gap-1 border-r border-border px-3 pt-12">
        {TABS.map(({ tab: name, icon }) => (
          <button
            key={name}
            type="button"
            aria-current={tab === name ? 'page' : undefined}
            className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-[14px] ${
              tab === name ? 'text-accent' : 'text-text-secondary hover:bg-hover hover:text-text-primary'
            }`}
            onClick={() => setTab(name)}
          >
            <span className="w-4 text-center text-[16px]" aria-hidden>
              {icon}
            </span>
            {t(`tabs.${name}`)}
          </button>
        ))}
      </nav>
      <main ref={content} className="min-w-0 flex-1 overflow-y-auto px-8 pb-8 pt-12">
        {tab === 'account' && <AccountTab />}
        {tab === 'general' && <GeneralTab preferences={preferences} onUpdate={onUpdate} />}
        {tab === 'about' && <AboutTab appVersion={appVersion} />}
      </main>
      {saving && (
        <div className="fixed bottom-4 right-4 rounded-lg bg-accent px-3 py-1.5 text-[13px] text-white shadow-lg">
          {t('common:saving')}
        </div>
      )}
    </div>
  );
}
