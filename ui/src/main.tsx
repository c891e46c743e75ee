import '@mantine/core/styles.css';
import '@mantine/notifications/styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App, PRODUCT_ID } from './app/App';
import { wireSession } from './app/sessionWiring';
import { initI18n } from './foundation/i18n/i18n';
import { applyProductTheme } from './foundation/theme/productTheme';
import { setProductId } from './identity/session/sessionClient';

wireSession();
void initI18n();
setProductId(PRODUCT_ID);
applyProductTheme(PRODUCT_ID);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
