import { useTranslation } from 'react-i18next';

/** What the main window shows while it starts, signs in or signs out. */
export function LoadingIndicator() {
  const { t } = useTranslation('common');
  return (
    <div role="status" className="flex h-screen w-full flex-col items-center justify-center gap-4 bg-bg-primary">
      <div className="h-8 w-8 animate-spin rounded-full border-[3px] border-accent border-t-transparent" />
      <p className="text-small text-text-secondary">{t('loading')}</p>
    </div>
  );
}
