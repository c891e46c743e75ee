// The component kit's styles come with the components that use them; here only its base.
import '@mantine/core/styles/baseline.css';
import '@mantine/core/styles/global.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App, PRODUCT_ID } from './app/App';
import { wireSession } from './app/sessionWiring';
import { startTranslations } from './foundation/i18n/startTranslations';
import { applyProductTheme } from './foundation/theme/productTheme';
import { setProductId } from './identity/session/sessionClient';

wireSession();
void startTranslations();
setProductId(PRODUCT_ID);
applyProductTheme(PRODUCT_ID);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
