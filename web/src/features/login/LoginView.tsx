import { useTranslation } from 'react-i18next';
import { useAuthStore } from '@/stores/auth-store';
import { ErrorAlert } from './ErrorAlert';
import { AppMark, GoogleMark } from './marks';

/** The main window while nobody is signed in: one action, signing in with Google. */
export function LoginView() {
  const { t } = useTranslation('login');
  const isLoading = useAuthStore((s) => s.isLoading);
  const error = useAuthStore((s) => s.error);
  const login = useAuthStore((s) => s.login);
  const clearError = useAuthStore((s) => s.clearError);

  return (
    <div className="flex h-screen w-full">
      <section className="flex flex-1 basis-0 flex-col items-center justify-center bg-gradient-to-br from-[#007AFF] to-[#5856D6] p-12">
        <AppMark className="h-20 w-20 rounded-[18px] shadow-xl" />
        <h1 className="mt-6 text-[28px] font-bold tracking-tight text-white">{t('appName')}</h1>
        <p className="mt-2 text-center text-[15px] text-white/80">{t('tagline')}</p>
      </section>

      <section className="flex flex-1 basis-0 flex-col items-center justify-center bg-bg-primary p-12">
        <div className="flex w-full max-w-[320px] flex-col items-stretch text-center">
          <h2 className="text-[24px] font-semibold text-text-primary">{t('welcomeBack')}</h2>
          <p className="mb-8 mt-2 text-[14px] text-text-secondary">{t('signInToContinue')}</p>

          {error !== null && <ErrorAlert text={error} onDismiss={clearError} className="mb-4 bg-danger/10 text-left" />}

          <button
            type="button"
            onClick={() => void login()}
            disabled={isLoading}
            className="flex items-center justify-center gap-3 rounded-lg border border-border bg-white px-6 py-3 text-task-title text-[#1D1D1F] shadow-sm transition hover:shadow-md disabled:cursor-not-allowed disabled:opacity-50"
          >
            {isLoading ? (
              <span className="h-5 w-5 animate-spin rounded-full border-2 border-accent border-t-transparent" />
            ) : (
              <GoogleMark className="h-5 w-5" />
            )}
            <span>{isLoading ? t('signingIn') : t('signInWithGoogle')}</span>
          </button>

          <p className="mt-12 flex justify-center gap-2 text-small text-text-secondary">
            <a href="#" className="transition-colors hover:text-accent">
              {t('privacyPolicy')}
            </a>
            <span aria-hidden="true">·</span>
            <a href="#" className="transition-colors hover:text-accent">
              {t('termsOfService')}
            </a>
          </p>
        </div>
      </section>
    </div>
  );
}
