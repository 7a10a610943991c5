import { useId } from 'react';

/** The application's mark, drawn like the program's icon (icons/icon.svg). */
export function AppMark({ className }: { className?: string }) {
  const gradient = useId();
  return (
    <svg viewBox="0 0 1024 1024" className={className} aria-hidden="true">
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#007AFF" />
          <stop offset="1" stopColor="#0055CC" />
        </linearGradient>
      </defs>
      <rect width="1024" height="1024" rx="224" fill={`url(#${gradient})`} />
      <rect x="192" y="240" width="640" height="544" rx="72" fill="#FFFFFF" />
      <circle cx="322" cy="400" r="54" fill="none" stroke="#007AFF" strokeWidth="24" />
      <path
        d="M296 400 L316 422 L350 380"
        fill="none"
        stroke="#007AFF"
        strokeWidth="24"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
      <rect x="416" y="376" width="344" height="48" rx="24" fill="#007AFF" />
      <circle cx="322" cy="624" r="54" fill="none" stroke="#CCCCCC" strokeWidth="24" />
      <rect x="416" y="600" width="224" height="48" rx="24" fill="#CCCCCC" />
    </svg>
  );
}

/** Google's four-colour G. */
export function GoogleMark({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 24 24" className={className} aria-hidden="true">
      <path
        fill="#4285F4"
        d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92c-.26 1.37-1.04 2.53-2.21 3.31v2.77h3.57c2.08-1.92 3.28-4.74 3.28-8.09z"
      />
      <path
        fill="#34A853"
        d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84C3.99 20.53 7.7 23 12 23z"
      />
      <path
        fill="#FBBC05"
        d="M5.84 14.09c-.22-.66-.35-1.36-.35-2.09s.13-1.43.35-2.09V7.07H2.18C1.43 8.55 1 10.22 1 12s.43 3.45 1.18 4.93l3.66-2.84z"
      />
      <path
        fill="#EA4335"
        d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1 7.7 1 3.99 3.47 2.18 7.07l3.66 2.84c.87-2.6 3.3-4.53 6.16-4.53z"
      />
    </svg>
  );
}

/** The banner's close mark. */
export function CloseMark({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 16 16" className={className} aria-hidden="true">
      <path d="M4 4l8 8M12 4l-8 8" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}
