import { useTranslation } from 'react-i18next';

import { useApi } from '@/lib/bridge';
import { useAuthStore } from '@/stores/auth-store';

function GearIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <circle cx="12" cy="12" r="3" />
      <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
    </svg>
  );
}

/** The signed-in user's avatar initial and name, and the way to the preferences window. */
export function AccountHeader() {
  const { t } = useTranslation(['sidebar', 'common']);
  const api = useApi();
  const name = useAuthStore((state) => state.user?.name);

  return (
    <div className="border-b border-border px-3 py-3">
      <div className="flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-hover">
        <div
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-[#A855F7] to-accent text-white"
          aria-hidden="true"
        >
          {name ? Array.from(name)[0] : 'U'}
        </div>
        <span className="min-w-0 flex-1 truncate text-task-title font-medium text-text-primary">{name || 'User'}</span>
        <button
          type="button"
          className="no-drag flex h-7 w-7 items-center justify-center rounded-md text-text-secondary hover:bg-hover hover:text-text-primary"
          title={t('preferences')}
          aria-label={t('preferences')}
          onClick={() => void api.openPreferences()}
        >
          <GearIcon />
        </button>
      </div>
    </div>
  );
}
