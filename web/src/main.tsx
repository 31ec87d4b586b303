import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { send_first_calls, stored_language_ready } from './bridge/firstCalls';
import './app/theme.css';
import './app/layout.css';
import './ui/widgets.css';
import './print/print.css';
import iconUrl from './assets/128x128.png';

// The first answers are on their way while React loads and draws.
send_first_calls();

const icon = document.createElement('link');
icon.rel = 'icon';
icon.type = 'image/png';
icon.href = iconUrl;
document.head.appendChild(icon);

// The first draw waits for the stored language's table (nothing to wait for in English), so a
// page that was last shown in Sinhala or Tamil never opens in English.
void stored_language_ready().then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
document.title = 'Ulvara Institute';
