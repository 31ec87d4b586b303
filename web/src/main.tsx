import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { PageRootProvider } from './app/PageRoot';
import { DisplayPreferencesProvider } from './i18n';
import { first_screen_ready, remembered_user, send_first_calls } from './bridge/firstCalls';
import { load_workspace_frames } from './app/workspaceFrames';
import './app/theme.css';
import './app/layout.css';
import './ui/widgets.css';
import './print/print.css';
import iconUrl from './assets/128x128.png';

// The first answers are on their way while React loads and draws.
send_first_calls();
// A remembered session opens its workspace next: its screens load while the first screen draws.
void remembered_user().then((signedIn) => {
  if (signedIn) load_workspace_frames().catch(() => undefined);
});

const icon = document.createElement('link');
icon.rel = 'icon';
icon.type = 'image/png';
icon.href = iconUrl;
document.head.appendChild(icon);

// The first draw waits for the stored language's table (nothing to wait for in English), so a
// page that was last shown in Sinhala or Tamil never opens in English, and for the remembered
// session, so a signed-out start draws the sign-in screen without a start-up screen before it.
void first_screen_ready().then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <DisplayPreferencesProvider>
        <PageRootProvider>
          <App />
        </PageRootProvider>
      </DisplayPreferencesProvider>
    </StrictMode>,
  ),
);
document.title = 'Ulvara Institute';
