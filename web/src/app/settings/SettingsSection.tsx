// The owner's settings: the institute settings form (identity, language and formats, accent),
// the receipt designer, the security PIN, this device's display preferences, the update panel
// and the guide replay.
import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { AppearancePicker } from '../AppearancePicker';
import { usePage } from '../../page/pageContext';
import { REPLAY_GUIDE_EVENT } from '../guide/WorkspaceGuide';
import { SHORTCUT_HELP_EVENT } from '../Header';
import { SHORTCUTS, is_apple, shortcut_keys } from '../shortcuts/shortcutList';
import type { InstituteSettings } from '../../page/types';
import { UpdatePanel } from '../updates/UpdatePanel';
import { call } from '../../bridge/call';
import { currency_suggestions, format_preview, institute_today, time_zone_suggestions } from '../../format';
import {
  LANGUAGE_OPTIONS,
  NUMBER_LOCALE_SUGGESTIONS,
  TEXT_SCALES,
  browser_language,
  useDisplayPreferences,
  useTranslate,
  type TextScale,
} from '../../i18n';
import { Icon, type IconName } from '../../ui/Icon';
import { FormShell, LabelledField, form_record } from '../../ui/forms';
import { PhoneField } from '../../ui/PhoneField';
import { SecurityPinPanel } from '../access/SecurityPinPanel';
import { formats_usable, starting_values, subsection_of_field, type SettingsValues } from './settingsForm';
import './settings.css';

// The designer brings the receipt drawing and its QR encoder; they load with its subsection.
const ReceiptDesigner = lazy(() =>
  import('../../sections/receipts/ReceiptDesigner').then((m) => ({ default: m.ReceiptDesigner })),
);

const SUBSECTIONS: ReadonlyArray<{ id: string; label: string; icon: IconName }> = [
  { id: 'identity', label: 'Institute identity', icon: 'building' },
  { id: 'receipts', label: 'Receipt design', icon: 'fees' },
  { id: 'security', label: 'Security', icon: 'shield' },
  { id: 'locale', label: 'Language & formats', icon: 'overview' },
  { id: 'appearance', label: 'Appearance & branding', icon: 'edit' },
  { id: 'reading', label: 'Text size & shortcuts', icon: 'search' },
  { id: 'updates', label: 'Application updates', icon: 'download' },
  { id: 'guide', label: 'Getting started', icon: 'check' },
];

const FORM_SUBSECTIONS = new Set(['identity', 'locale', 'appearance']);

const DATE_FORMATS = [
  { value: 'system', label: 'System' },
  { value: 'dmy', label: 'DD / MM / YYYY' },
  { value: 'mdy', label: 'MM / DD / YYYY' },
  { value: 'ymd', label: 'YYYY / MM / DD' },
];

const ACCENTS = [
  { value: 'violet', label: 'Violet' },
  { value: 'teal', label: 'Teal' },
  { value: 'blue', label: 'Blue' },
  { value: 'coral', label: 'Coral' },
];

export const FORMATS_REFUSED = 'Choose valid language, number, currency and time-zone formats.';

function Hidden({ shown, children }: { shown: boolean; children: ReactNode }) {
  return <div hidden={!shown}>{children}</div>;
}

function SettingsForm({ settings, subsection, select }: { settings: InstituteSettings; subsection: string; select: (id: string) => void }) {
  const translate = useTranslate();
  const page = usePage();
  const { run_with_notice, show_notice } = page;
  const start = useMemo(() => starting_values(settings, browser_language()), [settings]);
  const [working, setWorking] = useState<SettingsValues>(start);
  const formRef = useRef<HTMLFormElement>(null);
  const group = useRef<HTMLDetailsElement>(null);
  const zones = useMemo(() => time_zone_suggestions(), []);
  const currencies = useMemo(() => currency_suggestions(), []);

  const check = (form: HTMLFormElement) => {
    const invalid = Array.from(form.elements).find(
      (element): element is HTMLInputElement | HTMLSelectElement =>
        (element instanceof HTMLInputElement || element instanceof HTMLSelectElement) && !element.checkValidity(),
    );
    if (invalid !== undefined) {
      select(subsection_of_field(invalid.name));
      const closed = invalid.closest('details');
      if (closed !== null) closed.open = true;
      requestAnimationFrame(() => invalid.focus());
      return false;
    }
    const values = form_record(form);
    if (!formats_usable({ numberLocale: values.numberLocale ?? '', timeZone: values.timeZone ?? '', currency: values.currency ?? '' })) {
      show_notice(FORMATS_REFUSED, true);
      return false;
    }
    return true;
  };

  const save = (values: Record<string, string>) =>
    run_with_notice(async () => {
      const reply = await call<InstituteSettings>('saveSettings', values);
      page.setSettings(reply);
      await page.refresh_workspace_data(institute_today(reply), reply);
    }, 'Institute settings saved.');

  const preview = format_preview({
    numberLocale: working.numberLocale,
    language: working.language,
    dateFormat: working.dateFormat,
    timeZone: working.timeZone,
    currency: working.currency,
  });

  const saveRow = (
    <div className="settings-save">
      <button type="submit" className="primary">
        {translate('Save institute settings')}
      </button>
    </div>
  );

  return (
    <FormShell onSave={save} check={check} formRef={formRef} className="settings-form">
      <div
        className="settings-form-body"
        onChange={() => {
          if (formRef.current !== null) setWorking({ ...working, ...form_record(formRef.current) });
        }}
      >
        <Hidden shown={subsection === 'identity'}>
          <section className="panel settings-panel" aria-labelledby="settings-identity-heading">
            <h2 id="settings-identity-heading">{translate('Institute identity')}</h2>
            <p className="settings-note">{translate('These details identify your institute on cards and future reports.')}</p>
            <div className="settings-grid">
              <LabelledField label="Institute name" name="instituteName" value={start.instituteName} required maxLength={120} />
              <LabelledField label="Business type" name="businessType" value={start.businessType} required maxLength={100} />
              <PhoneField label="Contact phone" name="phone" value={start.phone} country={start.phoneCountry} />
              <LabelledField label="Contact email" name="contactEmail" type="email" value={start.contactEmail} />
              <LabelledField label="Website" name="website" value={start.website} inputMode="url" />
            </div>
          </section>
          <section className="panel settings-panel" aria-labelledby="settings-location-heading">
            <h2 id="settings-location-heading">{translate('Location')}</h2>
            <p className="settings-note">{translate('Set the location printed on student cards and used by your team.')}</p>
            <div className="settings-grid">
              <LabelledField label="Country" name="country" value={start.country} maxLength={80} />
              <LabelledField label="State / province" name="region" value={start.region} maxLength={80} />
              <LabelledField label="City" name="city" value={start.city} maxLength={80} />
              <LabelledField label="Postal code" name="postalCode" value={start.postalCode} maxLength={80} />
              <LabelledField label="Address" name="address" value={start.address} maxLength={240} />
            </div>
          </section>
          {saveRow}
        </Hidden>
        <Hidden shown={subsection === 'locale'}>
          <section className="panel settings-panel" aria-labelledby="settings-language-heading">
            <p className="eyebrow">{translate('Language')}</p>
            <h2 id="settings-language-heading">{translate('Interface language')}</h2>
            <LabelledField label="Default language" name="language" value={start.language} required options={LANGUAGE_OPTIONS} />
            <p className="settings-note">{translate('English is used when a translation is unavailable.')}</p>
            <DirectionChoice />
            <details className="settings-group" ref={group}>
              <summary>{translate('Language & formats')}</summary>
              <div className="settings-grid">
                <LabelledField label="Number format" name="numberLocale" value={start.numberLocale} required list="settings-number-locales" />
                <LabelledField label="Date format" name="dateFormat" value={start.dateFormat} required options={DATE_FORMATS.map((option) => ({ value: option.value, label: option.value === 'system' ? translate(option.label) : option.label }))} />
                <LabelledField label="Currency" name="currency" value={start.currency} required maxLength={3} list="settings-currencies" />
                <LabelledField label="Time zone" name="timeZone" value={start.timeZone} required list="settings-time-zones" />
              </div>
              <p className="format-preview">
                <span>{translate('Format preview')}</span>
                <output>{preview}</output>
              </p>
              <datalist id="settings-number-locales">
                {NUMBER_LOCALE_SUGGESTIONS.filter((tag) => tag !== 'default').map((tag) => (
                  <option key={tag} value={tag} />
                ))}
              </datalist>
              <datalist id="settings-currencies">
                {currencies.map((code) => (
                  <option key={code} value={code} />
                ))}
              </datalist>
              <datalist id="settings-time-zones">
                {zones.map((zone) => (
                  <option key={zone} value={zone} />
                ))}
              </datalist>
            </details>
          </section>
          {saveRow}
        </Hidden>
        <Hidden shown={subsection === 'appearance'}>
          <section className="panel settings-panel" aria-labelledby="settings-appearance-heading">
            <h2 id="settings-appearance-heading">{translate('Appearance & branding')}</h2>
            <p className="settings-note">{translate('System follows your Windows light or dark setting automatically.')}</p>
            <AppearancePicker />
            <fieldset className="accent-choices">
              <legend>{translate('Accent color')}</legend>
              {ACCENTS.map((accent) => (
                <label key={accent.value} className={`accent-choice accent-${accent.value}`}>
                  <input type="radio" name="accent" value={accent.value} defaultChecked={start.accent === accent.value} />
                  <span className="accent-swatch" aria-hidden="true" />
                  {translate(accent.label)}
                </label>
              ))}
            </fieldset>
          </section>
          {saveRow}
        </Hidden>
      </div>
    </FormShell>
  );
}

function DirectionChoice() {
  const translate = useTranslate();
  const { preferences, set_display_preferences } = useDisplayPreferences();
  return (
    <div className="direction-block">
      <h3>{translate('Layout direction')}</h3>
      <label className="field">
        <span className="field-caption">{translate('Layout direction')}</span>
        <select
          aria-label={translate('Layout direction')}
          value={preferences.direction}
          onChange={(event) => set_display_preferences({ direction: event.target.value === 'rtl' ? 'rtl' : 'ltr' })}
        >
          <option value="ltr">{translate('Left to right (LTR)')}</option>
          <option value="rtl">{translate('Right to left (RTL)')}</option>
        </select>
      </label>
      <p className="settings-note">{translate('These preferences apply to this device.')}</p>
    </div>
  );
}

function ReadingPanel() {
  const translate = useTranslate();
  const { preferences, set_display_preferences } = useDisplayPreferences();
  const scale = preferences.scale;
  const step = (by: number) => {
    const next = scale + by;
    if ((TEXT_SCALES as readonly number[]).includes(next)) set_display_preferences({ scale: next as TextScale });
  };
  const apple = is_apple();
  return (
    <section className="panel settings-panel" aria-labelledby="settings-reading-heading">
      <h2 id="settings-reading-heading">{translate('Text size & shortcuts')}</h2>
      <p className="settings-note">{translate('These preferences apply to this device.')}</p>
      <div className="text-size-row">
        <button type="button" className="secondary" aria-label={translate('Decrease text size')} disabled={scale <= 90} onClick={() => step(-10)}>
          A−
        </button>
        <output aria-live="polite">{`${scale}%`}</output>
        <button type="button" className="secondary" aria-label={translate('Increase text size')} disabled={scale >= 130} onClick={() => step(10)}>
          A+
        </button>
        <button type="button" className="text-button" onClick={() => set_display_preferences({ scale: 100 })}>
          {translate('Reset')}
        </button>
      </div>
      <label className="check-row">
        <input
          type="checkbox"
          checked={preferences.shortcuts}
          onChange={(event) => set_display_preferences({ shortcuts: event.target.checked })}
        />
        {translate('Enable keyboard shortcuts')}
      </label>
      <ul className="shortcut-table">
        {SHORTCUTS.map((shortcut) => (
          <li key={shortcut.id}>
            <span>{translate(shortcut.label)}</span>
            <kbd>{shortcut_keys(shortcut, apple)}</kbd>
          </li>
        ))}
      </ul>
      <button type="button" className="secondary" onClick={() => window.dispatchEvent(new Event(SHORTCUT_HELP_EVENT))}>
        {translate('Keyboard Shortcuts')}
      </button>
    </section>
  );
}

export function SettingsSection() {
  const translate = useTranslate();
  const page = usePage();
  const { settings, settingsTarget } = page;
  const [subsection, setSubsection] = useState(() =>
    SUBSECTIONS.some((item) => item.id === settingsTarget.section) ? settingsTarget.section : 'identity',
  );

  useEffect(() => {
    if (SUBSECTIONS.some((item) => item.id === settingsTarget.section)) setSubsection(settingsTarget.section);
  }, [settingsTarget]);

  return (
    <section className="page active settings-page">
      <h1 className="page-title">{translate('Workspace settings')}</h1>
      <div className="settings-layout">
        <nav className="settings-nav" aria-label={translate('OWNER SETTINGS')}>
          <p className="section-caption" aria-hidden="true">
            {translate('OWNER SETTINGS')}
          </p>
          {SUBSECTIONS.map((item) => (
            <button
              key={item.id}
              type="button"
              className={item.id === subsection ? 'settings-nav-button active' : 'settings-nav-button'}
              aria-current={item.id === subsection ? 'page' : undefined}
              onClick={() => setSubsection(item.id)}
            >
              <Icon name={item.icon} size={16} />
              <span>{translate(item.label)}</span>
              <span aria-hidden="true">›</span>
            </button>
          ))}
        </nav>
        <div className="settings-content">
          {settings !== null && (
            // A save gives a new settings object; the form is drawn afresh from what was stored.
            <div hidden={!FORM_SUBSECTIONS.has(subsection)}>
              <SettingsForm key={JSON.stringify(settings)} settings={settings} subsection={subsection} select={setSubsection} />
            </div>
          )}
          {subsection === 'receipts' && (
            <Suspense fallback={<p className="loading-line">{translate('Loading…')}</p>}>
              <ReceiptDesigner />
            </Suspense>
          )}
          {subsection === 'security' && <SecurityPinPanel />}
          {subsection === 'reading' && <ReadingPanel />}
          <UpdatePanel hidden={subsection !== 'updates'} />
          {subsection === 'guide' && (
            <section className="panel settings-panel" aria-labelledby="settings-guide-heading">
              <h2 id="settings-guide-heading">{translate('Getting started')}</h2>
              <button type="button" className="primary" onClick={() => window.dispatchEvent(new Event(REPLAY_GUIDE_EVENT))}>
                {translate('Replay workspace guide')}
              </button>
            </section>
          )}
        </div>
      </div>
    </section>
  );
}
