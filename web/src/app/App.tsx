import { Suspense, lazy } from 'react';
import { FormatProvider, type FormatContext } from '../format';
import { LanguageProvider } from '../i18n';
import { InstituteCountryProvider } from '../ui/InstituteCountry';
import { ModalStackProvider } from '../ui/modal';
import { usePage } from '../page/pageContext';
import { choose_screen } from '../page/screen';
import { SignInScreen } from './SignInScreen';
import { StartupScreen } from './StartupScreen';
import { load_workspace_frames, workspace_frames } from './workspaceFrames';

// Only drawn when a workspace screen is asked for before its script is in, which opening a
// workspace waits for; kept so such a screen still comes instead of an error.
const LateMainLayout = lazy(() => load_workspace_frames().then((frames) => ({ default: frames.MainLayout })));
const LateAccessScreen = lazy(() => load_workspace_frames().then((frames) => ({ default: frames.AccessScreen })));

function WorkspaceScreen({ screen }: { screen: 'locked' | 'setup' | 'main' }) {
  const frames = workspace_frames();
  const Access = frames?.AccessScreen ?? LateAccessScreen;
  const Main = frames?.MainLayout ?? LateMainLayout;
  return (
    <Suspense fallback={null}>
      {screen === 'main' ? <Main /> : <Access locked={screen === 'locked'} />}
    </Suspense>
  );
}

/** The screen the page state calls for, in the page's language and formats. */
export function App() {
  const page = usePage();
  const screen = choose_screen(page);
  const format: FormatContext = {
    language: page.language,
    locale: page.numberLocale,
    dateFormat: page.settings?.dateFormat || 'system',
    timeZone: page.settings?.timeZone || 'system',
  };
  return (
    <LanguageProvider language={page.language}>
      <FormatProvider value={format}>
        <InstituteCountryProvider country={page.settings?.country ?? ''}>
          <ModalStackProvider>
            {screen === 'startup' && <StartupScreen stage={page.stage} />}
            {screen === 'signIn' && <SignInScreen />}
            {screen !== 'startup' && screen !== 'signIn' && <WorkspaceScreen screen={screen} />}
          </ModalStackProvider>
        </InstituteCountryProvider>
      </FormatProvider>
    </LanguageProvider>
  );
}
