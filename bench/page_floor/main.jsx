// The start-up benchmarks' React floor: the one-form page of the plain floor, drawn by React from a
// module script as the application's page is, so a figure can show what React itself costs.
// In the WebKitGTK floor window it sends its one message once the form is drawn.
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';

const buttonText = new URLSearchParams(location.search).get('button') ?? 'Sign in';

function Floor() {
  useEffect(() => {
    window.webkit?.messageHandlers?.floor
      ?.postMessage('{"command":"appInfo"}')
      .then((text) => {
        document.body.dataset.answer = text;
      });
  }, []);
  return (
    <form>
      <label>
        Email <input name="email" type="email" />
      </label>
      <button type="submit">{buttonText}</button>
    </form>
  );
}

createRoot(document.getElementById('root')).render(<Floor />);
