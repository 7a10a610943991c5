import { createRoot } from 'react-dom/client';
import './lib/auto-focus';
import './lib/effect-timing';
import { App } from './app/App';
import { loadsCacheAtStart, routeOf } from './app/routes';
import { beginStartSequence } from './app/use-app-start';
import { initI18n } from './i18n';
import './styles/index.css';

const FIRST_VIEW_WAIT_MS = 100;

// The texts must be ready before the first view is drawn.
initI18n();
// The cache and sign-in reads go out as the script starts. When they answer
// within two frames, the first view drawn is the one they call for (the
// sign-in view or the lists); otherwise the loading view is drawn meanwhile.
// A hidden window may draw no frames, so a short timer bounds the wait too.
const started = beginStartSequence(loadsCacheAtStart(routeOf(window.location.hash)));
const render = () => createRoot(document.getElementById('root')!).render(<App started={started} />);
const twoFrames = new Promise<void>((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
  setTimeout(resolve, FIRST_VIEW_WAIT_MS);
});
void Promise.race([started.done, twoFrames]).then(render, render);
