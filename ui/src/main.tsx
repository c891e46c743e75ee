import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

// Placeholder root until the bootstrap lands; it marks the first rendered React root.
function App() {
  return <div data-testid="app-root">Talvex Ads</div>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
