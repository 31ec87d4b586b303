import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import './app/theme.css';
import './app/layout.css';
import './ui/widgets.css';
import './print/print.css';
import iconUrl from './assets/128x128.png';

const icon = document.createElement('link');
icon.rel = 'icon';
icon.type = 'image/png';
icon.href = iconUrl;
document.head.appendChild(icon);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
document.title = 'Ulvara Institute';
