import { useTranslate } from '../i18n';
import iconUrl from '../assets/128x128.png';
import { startup_progress, type StartupStage } from '../page/screen';
import { PAGE_VERSION } from './startupPage';

// The page file carries this screen's first stage as markup (startupPage.ts), so the window's
// first paint is this screen; a change here is a change there, which its test holds.

export function StartupScreen({ stage }: { stage: StartupStage }) {
  const translate = useTranslate();
  const { text, progress } = startup_progress(stage);
  return (
    <main className="startup-shell" aria-label="Ulvara Institute" data-stage={String(stage)}>
      <section className="startup-card">
        <img className="startup-mark" src={iconUrl} width={48} height={48} alt="" />
        <span className="startup-word">ULVARA</span>
        <h1>Ulvara Institute</h1>
        <p className="startup-edition">
          {translate('Desktop edition')} · v{PAGE_VERSION}
        </p>
        <p className="startup-status" role="status">
          {translate(text)}
        </p>
        {progress !== 'none' &&
          (progress === null ? (
            <progress className="startup-progress" max={4} aria-label={translate(text)} />
          ) : (
            <progress className="startup-progress" max={4} value={progress} aria-label={translate(text)} />
          ))}
        <footer className="startup-footer">Ulvara Solutions</footer>
      </section>
      <div className="startup-panel" aria-hidden="true">
        <span />
        <span />
        <span />
      </div>
    </main>
  );
}
