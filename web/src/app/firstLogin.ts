import type { FirstLoginDetails } from '../page/types';

/** The first-login details as the initial setup takes them: each one missing is an empty text. */
export function first_login_details(values: FirstLoginDetails): Required<FirstLoginDetails> {
  return {
    phone: values.phone ?? '',
    phoneCountry: values.phoneCountry ?? '',
    country: values.country ?? '',
    businessType: values.businessType ?? '',
    address: values.address ?? '',
  };
}
