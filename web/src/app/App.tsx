import { LoginView } from '@/features/login/LoginView';
import { MainLayout } from '@/features/main-layout/MainLayout';
import { PreferencesView } from '@/features/preferences/PreferencesView';
import { QuickAddView } from '@/features/quick-add/QuickAddView';
import { TrayView } from '@/features/tray/TrayView';
import { useAuthStore } from '@/stores/auth-store';
import { LoadingIndicator } from './LoadingIndicator';
import { loadsCacheAtStart, routeOf } from './routes';
import {
  useLanguage,
  useMainViewShown,
  useNativeEvents,
  useSignInWait,
  useStartSequence,
  type StartedSequence,
  useSyncTimer,
  useSyncTrigger,
} from './use-app-start';
import { useTheme } from './use-theme';

/**
 * The root view of every window. The shared work (theme, language, events, the
 * start sequence and the syncs) runs in every window, hidden ones included,
 * before the route picks what the window shows. Only the windows that show
 * tasks hold them: the preferences window neither loads the cached lists nor
 * syncs, and the quick-add view reads the cache itself once it knows the sign-in.
 */
export function App({ started }: { started?: StartedSequence } = {}) {
  const route = routeOf(window.location.hash);
  const holdsTasks = route !== 'preferences';
  useTheme();
  useLanguage();
  useNativeEvents();
  const isInitialized = useStartSequence(loadsCacheAtStart(route), started);
  useSyncTrigger(isInitialized, holdsTasks);
  useSyncTimer(holdsTasks);
  useSignInWait();

  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const isLoading = useAuthStore((s) => s.isLoading);
  useMainViewShown(route === 'main' && isInitialized && !isLoading);

  switch (route) {
    case 'quick-add':
      return <QuickAddView />;
    case 'preferences':
      return <PreferencesView />;
    case 'tray':
      return <TrayView />;
    case 'main':
      if (!isInitialized || isLoading) return <LoadingIndicator />;
      return isAuthenticated ? <MainLayout /> : <LoginView />;
  }
}
