// The institute's name and details, asked for by sign-up and by the Google first-owner form alike.
import { useTranslate } from '../../i18n';
import { InstituteDetailsFields } from '../../ui/InstituteDetailsFields';

export function InstituteDetailsFieldset() {
  const translate = useTranslate();
  return (
    <fieldset className="institute-details">
      <legend>{translate('Institute details')}</legend>
      <label className="field">
        <span className="field-caption">{translate('Institute name')}</span>
        <input name="instituteName" required maxLength={160} autoComplete="organization" />
      </label>
      <InstituteDetailsFields />
    </fieldset>
  );
}
