// The signed-in user's own account: identity, personal details (staff also choose their own
// language and number format) and the sign-in password.
import { usePage } from '../../page/pageContext';
import { Avatar } from '../Avatar';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { format_date, useFormat } from '../../format';
import { LANGUAGE_OPTIONS, NUMBER_LOCALE_ERROR, NUMBER_LOCALE_SUGGESTIONS, check_number_locale, useTranslate } from '../../i18n';
import type { UserProfile } from '../../page/types';
import { FormShell, LabelledField, type FormRecord } from '../../ui/forms';
import { PhoneField } from '../../ui/PhoneField';
import { FeeAuditPanel } from '../../sections/fees/FeeAuditPanel';
import './profile.css';

/** What "Save profile" sends: the form over the stored language and number format ("default" when empty). */
export function profile_input(values: FormRecord, user: UserProfile) {
  return {
    name: values.name ?? '',
    email: values.email ?? '',
    phone: values.phone ?? '',
    phoneCountry: values.phoneCountry ?? '',
    language: values.language ?? (user.language || 'default'),
    numberLocale: values.numberLocale ?? (user.numberLocale || 'default'),
  };
}

export function ProfileSection() {
  const translate = useTranslate();
  const page = usePage();
  const { context } = useFormat();
  const { user, isOwner, run_with_notice, show_notice } = page;
  if (user === null) return null;

  const saveProfile = (values: FormRecord) => {
    const input = profile_input(values, user);
    return run_with_notice(async () => {
      if (!check_number_locale(input.numberLocale, true)) throw new Error(NUMBER_LOCALE_ERROR);
      page.setUser(await call<UserProfile>('updateProfile', input));
    }, 'Profile updated.');
  };

  const changePassword = async (values: FormRecord) => {
    try {
      await call('changePassword', {
        currentPassword: values.currentPassword ?? '',
        newPassword: values.newPassword ?? '',
        confirmPassword: values.confirmPassword ?? '',
      });
      show_notice('Password updated.');
      return true;
    } catch (failure) {
      show_notice(failure_text(failure), true);
      return false;
    }
  };

  const formKey = [user.id, user.name, user.language ?? '', user.numberLocale ?? ''].join('|');
  return (
    <section className="page active profile-page">
      <header className="page-heading">
        <p className="eyebrow">{translate('YOUR ACCOUNT')}</p>
        <h1 className="page-title">{translate('My profile')}</h1>
        <p className="page-lede">{translate('Keep your account details and sign-in password up to date.')}</p>
      </header>
      <div className="profile-panels">
        <section className="panel profile-identity" aria-label={translate('My profile')}>
          <Avatar name={user.name} picture={user.picture ?? ''} />
          <div className="profile-identity-text">
            <strong className="profile-name">{user.name}</strong>
            <span className={`badge ${isOwner ? 'owner' : 'staff'}`}>{translate(isOwner ? 'Owner' : 'Staff')}</span>
            <span>{user.email}</span>
            {(user.phone ?? '') !== '' && <span>{user.phone}</span>}
            <span className="profile-created">
              {`${translate('Account created')} · ${format_date(user.created_at, context, 'numeric')}`}
            </span>
          </div>
        </section>
        <section className="panel" aria-labelledby="profile-details-heading">
          <h2 id="profile-details-heading">{translate('Personal details')}</h2>
          <FormShell key={formKey} onSave={saveProfile} className="profile-form">
            <LabelledField label="Full name" name="name" value={user.name} required maxLength={120} autoComplete="name" />
            <LabelledField label="Email" name="email" type="email" value={user.email} required autoComplete="email" />
            <PhoneField label="Phone" name="phone" value={user.phone ?? ''} country={user.phoneCountry ?? ''} />
            {!isOwner && (
              <>
                <LabelledField
                  label="Preferred language"
                  name="language"
                  value={user.language || 'default'}
                  required
                  options={[{ value: 'default', label: translate('Institute default') }, ...LANGUAGE_OPTIONS]}
                />
                <LabelledField
                  label="Number format"
                  name="numberLocale"
                  value={user.numberLocale || 'default'}
                  required
                  list="profile-number-locales"
                />
                <datalist id="profile-number-locales">
                  {NUMBER_LOCALE_SUGGESTIONS.map((tag) => (
                    <option key={tag} value={tag} />
                  ))}
                </datalist>
              </>
            )}
            <button type="submit" className="primary">
              {translate('Save profile')}
            </button>
          </FormShell>
        </section>
        <section className="panel" aria-labelledby="profile-password-heading">
          <h2 id="profile-password-heading">{translate('Change password')}</h2>
          <FormShell onSave={changePassword} className="profile-form">
            <LabelledField label="Current password" name="currentPassword" type="password" required autoComplete="current-password" />
            <LabelledField label="New password" name="newPassword" type="password" required minLength={8} autoComplete="new-password" />
            <LabelledField label="Confirm new password" name="confirmPassword" type="password" required minLength={8} autoComplete="new-password" />
            <button type="submit" className="primary">
              {translate('Update password')}
            </button>
          </FormShell>
        </section>
      </div>
      <FeeAuditPanel />
    </section>
  );
}
