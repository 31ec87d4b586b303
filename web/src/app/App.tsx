import { FormatProvider, type FormatContext } from '../format';
import { DisplayPreferencesProvider, LanguageProvider } from '../i18n';
import { InstituteCountryProvider } from '../ui/InstituteCountry';
import { ModalStackProvider } from '../ui/modal';
import { AccessScreen } from './AccessScreen';
import { MainLayout } from './MainLayout';
import { PageRootProvider, usePage } from './PageRoot';
import { choose_screen } from './screen';
import { SignInScreen } from './SignInScreen';
import { StartupScreen } from './StartupScreen';

function Screens() {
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
            {(screen === 'locked' || screen === 'setup') && <AccessScreen locked={screen === 'locked'} />}
            {screen === 'main' && <MainLayout />}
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
