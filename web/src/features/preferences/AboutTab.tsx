import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { Row, Section, TabTitle } from './settings-parts';

import { isDownloadAddress, useApi } from '@/lib/bridge';
import { PRODUCT_SITE_URL, SUPPORT_EMAIL } from '@/lib/settings';

/** How long the copy button shows its confirmation. */
export const COPIED_MS = 2000;
const FALLBACK_VERSION = '0.1.0';

interface CheckResult {
  hasUpdate: boolean;
  latestVersion?: string;
  downloadUrl?: string;
  error?: string;
}

function ResultRow({ result, onDownload }: { result: CheckResult; onDownload: (url: string) => void }) {
  const { t } = useTranslation('preferences');
  let body;
  if (result.error) {
    body = <span className="text-danger">{t('about.failedToCheck', { error: result.error })}</span>;
  } else if (result.hasUpdate) {
    // Only a web address from the version file becomes a link.
    const url = isDownloadAddress(result.downloadUrl) ? result.downloadUrl : undefined;
    body = (
      <>
        <span className="text-accent">{t('about.newVersionAvailable', { version: result.latestVersion })}</span>
        {url && (
          <button type="button" className="rounded-md bg-accent px-3 py-1 text-white" onClick={() => onDownload(url)}>
            {t('about.download')}
          </button>
        )}
      </>
    );
  } else {
    body = <span className="text-success">{t('about.upToDate')}</span>;
  }
  return <div className="flex items-center justify-between gap-2 px-4 py-3 text-[13px]">{body}</div>;
}

// The copy confirmation keeps one fixed green in both appearances, apart
// from the theme's success colour.
const COPIED_GREEN = 'text-[#22C55E]';

function CopyIcon({ copied }: { copied: boolean }) {
  return copied ? (
    <svg viewBox="0 0 16 16" className={`h-4 w-4 ${COPIED_GREEN}`} fill="none" stroke="currentColor" strokeWidth="2">
      <path d="m3 8.5 3 3 7-7" />
    </svg>
  ) : (
    <svg viewBox="0 0 16 16" className="h-4 w-4" fill="none" stroke="currentColor" strokeWidth="1.5">
      <rect x="5" y="5" width="9" height="9" rx="1.5" />
      <path d="M11 5V3.5A1.5 1.5 0 0 0 9.5 2h-6A1.5 1.5 0 0 0 2 3.5v6A1.5 1.5 0 0 0 3.5 11H5" />
    </svg>
  );
}

/** The version, the update check, the product's links and the support address. */
export function AboutTab({ appVersion }: { appVersion: string }) {
  const { t } = useTranslation('preferences');
  const api = useApi();
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<CheckResult | null>(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  // A link that the system cannot open says so here; the program writes why
  // (the opener and its status) on standard error.
  const [linkFailed, setLinkFailed] = useState(false);
  const open = (url: string) => {
    setLinkFailed(false);
    api.openExternal(url).catch((failure: unknown) => {
      console.error('Failed to open link:', failure);
      setLinkFailed(true);
    });
  };

  const checkForUpdates = async () => {
    setChecking(true);
    setResult(null);
    try {
      const { hasUpdate, latestVersion, downloadUrl, error } = await api.checkForUpdates();
      setResult({ hasUpdate, latestVersion, downloadUrl, error });
    } catch (failure) {
      setResult({ hasUpdate: false, error: failure instanceof Error ? failure.message : 'Failed to check for updates' });
    } finally {
      setChecking(false);
    }
  };

  const copyEmail = async () => {
    try {
      await navigator.clipboard.writeText(SUPPORT_EMAIL);
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch (failure) {
      console.error('Failed to copy email:', failure);
    }
  };

  const link = 'text-[13px] text-accent hover:underline';

  return (
    <div>
      <TabTitle>{t('about.title')}</TabTitle>
      <div className="mb-6 flex items-center gap-4">
        <div className="flex h-16 w-16 items-center justify-center rounded-2xl bg-gradient-to-br from-accent to-purple-500 text-[28px] text-white shadow-lg">
          ✓
        </div>
        <div>
          <div className="text-[18px] font-semibold text-text-primary">{t('about.appName')}</div>
          <div className="text-[13px] text-text-secondary">{t('about.version', { version: appVersion || FALLBACK_VERSION })}</div>
        </div>
      </div>
      <Section heading={t('about.updates')}>
        <Row title={t('about.softwareUpdates')} description={t('about.checkForUpdates')}>
          <button
            type="button"
            disabled={checking}
            className="flex items-center gap-2 rounded-md bg-accent px-3 py-1 text-[13px] text-white disabled:opacity-50"
            onClick={() => void checkForUpdates()}
          >
            {checking && <span className="h-3 w-3 animate-spin rounded-full border-2 border-white border-t-transparent" />}
            {checking ? t('about.checking') : t('about.checkForUpdatesBtn')}
          </button>
        </Row>
        {result && <ResultRow result={result} onDownload={open} />}
      </Section>
      <div className="mb-6 border-t border-border pt-4">
        <p className="mb-2 text-[13px] text-text-secondary">{t('about.description')}</p>
        <div className="flex gap-4">
          <button type="button" className={link} onClick={() => open(PRODUCT_SITE_URL)}>
            {t('about.visitWebsite')}
          </button>
          <button type="button" className={link} onClick={() => open(`${PRODUCT_SITE_URL}/privacy`)}>
            {t('about.privacyPolicy')}
          </button>
          <button type="button" className={link} onClick={() => open(`${PRODUCT_SITE_URL}/terms`)}>
            {t('about.termsOfService')}
          </button>
        </div>
        {linkFailed && (
          <p role="alert" className="mt-2 text-[13px] text-danger">
            {t('about.linkFailed')}
          </p>
        )}
      </div>
      <Section heading={t('about.contact')}>
        <div className="px-4 py-3 text-[13px]">
          <p className="mb-2 text-text-secondary">{t('about.contactDescription')}</p>
          <div className="flex items-center gap-2 text-text-primary">
            <span>{SUPPORT_EMAIL}</span>
            <button
              type="button"
              title="Copy email address"
              aria-label="Copy email address"
              className="rounded p-1 text-text-secondary hover:bg-hover"
              onClick={() => void copyEmail()}
            >
              <CopyIcon copied={copied} />
            </button>
            {copied && <span className={COPIED_GREEN}>{t('about.copied')}</span>}
          </div>
        </div>
      </Section>
    </div>
  );
}
