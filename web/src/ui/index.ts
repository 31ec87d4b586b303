// Shared widgets of the page.
export { PhoneField, phone_field_value, type PhoneFieldProps, type PhoneFieldValue } from './PhoneField';
export {
  CountrySelect,
  InstituteDetailsFields,
  guessed_country,
  interface_language,
  type CountrySelectProps,
  type InstituteDetailsFieldsProps,
} from './CountrySelect';
export { InstituteCountryProvider, useInstituteCountry } from './InstituteCountry';
