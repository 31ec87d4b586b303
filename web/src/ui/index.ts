// Shared widgets of the page.
export { PhoneField, phone_field_value, type PhoneFieldProps, type PhoneFieldValue } from './PhoneField';
export { CountrySelect, guessed_country, type CountrySelectProps } from './InstituteDetails';
export { InstituteDetailsFields, interface_language, type InstituteDetailsFieldsProps } from './CountrySelect';
export { InstituteCountryProvider, useInstituteCountry } from './InstituteCountry';
