import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { Row, Section, TabTitle } from './settings-parts';

import { useApi } from '@/lib/bridge';
import { useAuthStore } from '@/stores/auth-store';

import type { UserInfo } from '@/lib/bridge';

function Avatar({ user }: { user: UserInfo | null }) {
  if (user?.picture) {
    return <img src={user.picture} alt="" className="h-14 w-14 rounded-full object-cover" />;
  }
  return (
    <div className="flex h-14 w-14 items-center justify-center rounded-full bg-gradient-to-br from-accent to-purple-500 text-[22px] text-white">
      {user?.name ? user.name.charAt(0) : '?'}
    </div>
  );
}

/** The signed-in Google account and the sign-out of every window. */
export function AccountTab() {
  const { t } = useTranslation('preferences');
  const api = useApi();
  const user = useAuthStore((state) => state.user);
  const logout = useAuthStore((state) => state.logout);
  const [signingOut, setSigningOut] = useState(false);

  const signOut = async () => {
    setSigningOut(true);
    try {
      await logout();
      // The native side empties the cache and tells every window to sign out.
      await api.performLogout();
    } catch (failure) {
      console.error('Failed to sign out:', failure);
    } finally {
      setSigningOut(false);
    }
  };

  return (
    <div>
      <TabTitle>{t('account.title')}</TabTitle>
      <div className="mb-6 flex items-center gap-4">
        <Avatar user={user} />
        <div className="min-w-0">
          <div className="truncate text-[17px] text-text-primary">{user?.name || 'Unknown'}</div>
          <div className="truncate text-[13px] text-text-secondary">{user?.email || 'No email'}</div>
        </div>
      </div>
      <Section heading={t('account.googleAccount')}>
        {/* A fixed row: this window only opens while the account is signed in. */}
        <Row title={t('account.connectedAccount')} description={t('account.syncingWithGoogle')}>
          <span className="h-2 w-2 rounded-full bg-success" />
          <span className="text-[12px] text-success">{t('account.connected')}</span>
        </Row>
      </Section>
      <div className="border-t border-border pt-6">
        <button
          type="button"
          disabled={signingOut}
          className="rounded-lg border border-danger px-4 py-1.5 text-[14px] text-danger disabled:opacity-50"
          onClick={() => void signOut()}
        >
          {signingOut ? t('account.signingOut') : t('account.signOut')}
        </button>
        <p className="mt-2 text-[12px] text-text-secondary">{t('account.signOutWarning')}</p>
      </div>
    </div>
  );
}
