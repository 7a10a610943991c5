import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';

function App() {
  return <div className="p-4">Zorvik</div>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
