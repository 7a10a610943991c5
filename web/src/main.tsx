import { createRoot } from 'react-dom/client';
import './lib/auto-focus';
import './lib/effect-timing';
import { App } from './app/App';
import { initI18n } from './i18n';
import './styles/index.css';

// The texts must be ready before the first view is drawn.
initI18n();
createRoot(document.getElementById('root')!).render(<App />);
