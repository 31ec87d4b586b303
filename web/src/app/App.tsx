import { lazy, Suspense } from 'react';
import { FormatProvider, type FormatContext } from '../format';
import { DisplayPreferencesProvider, LanguageProvider } from '../i18n';
import { InstituteCountryProvider } from '../ui/InstituteCountry';
import { ModalStackProvider } from '../ui/modal';
import { AccessScreen } from './AccessScreen';
import { PageRootProvider, usePage } from './PageRoot';
import { choose_screen } from './screen';
import { SignInScreen } from './SignInScreen';
import { StartupScreen } from './StartupScreen';

// The workspace frame loads with the workspace: the sign-in screen needs none of it. Once someone
// is known to be signed in it is fetched while their records load.
const loadMainLayout = () => import('./MainLayout');
const MainLayout = lazy(() => loadMainLayout().then((m) => ({ default: m.MainLayout })));

function Screens() {
  const page = usePage();
  const screen = choose_screen(page);
  if (page.user !== null && page.user !== undefined) void loadMainLayout();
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
            {(screen === 'locked' || screen === 'setup') && <AccessScreen locked={screen === 'locked'} />}
            {screen === 'main' && (
              <Suspense fallback={<StartupScreen stage={page.stage} />}>
                <MainLayout />
              </Suspense>
            )}
          </ModalStackProvider>
        </InstituteCountryProvider>
      </FormatProvider>
    </LanguageProvider>
  );
}

/** The page root: device preferences, the page-wide state and the screen it calls for. */
export function App() {
  return (
    <DisplayPreferencesProvider>
      <PageRootProvider>
        <Screens />
      </PageRootProvider>
    </DisplayPreferencesProvider>
  );
}
