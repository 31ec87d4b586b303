import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { LanguageProvider } from '../i18n';
import { PhoneField, phone_field_value } from './PhoneField';

describe('phone_field_value', () => {
  it('sends an untouched stored value back exactly, even one that would not pass today', () => {
    expect(phone_field_value('+94 77 legacy', 'x', 'LK', false)).toEqual({ phone: '+94 77 legacy', country: 'LK', invalid: false });
  });

  it('checks a touched value against the chosen region', () => {
    expect(phone_field_value('', '077 123 4567', 'LK', true)).toEqual({ phone: '+94771234567', country: 'LK', invalid: false });
    // Choosing another country re-checks the same text.
    expect(phone_field_value('', '077 123 4567', 'IN', true)).toEqual({ phone: '', country: 'IN', invalid: true });
    expect(phone_field_value('', '077 123 4567', '', true)).toEqual({ phone: '', country: '', invalid: true });
    // Clearing an optional phone keeps the region.
    expect(phone_field_value('+94771234567', '  ', 'LK', true)).toEqual({ phone: '', country: 'LK', invalid: false });
  });
});

describe('PhoneField', () => {
  it('starts from a stored Sri Lankan number in national form under +94', () => {
    const html = renderToStaticMarkup(<PhoneField name="guardianPhone" label="Guardian phone" value="+94771234567" country="LK" />);
    expect(html).toContain('value="077 123 4567"');
    expect(html).toContain('>+94<');
    expect(html).toContain('<input type="hidden" name="guardianPhone" value="+94771234567"/>');
    expect(html).toContain('<input type="hidden" name="guardianPhoneCountry" value="LK"/>');
    expect(html).toContain('Guardian phone<span class="optional-mark"> (optional)</span>');
    expect(html).toContain('aria-label="Guardian phone Country code"');
    expect(html).not.toContain('role="status"');
  });

  it('draws its texts in the interface language and marks a required field', () => {
    const html = renderToStaticMarkup(
      <LanguageProvider language="ta">
        <PhoneField required value="" country="" />
      </LanguageProvider>,
    );
    expect(html).toContain('required=""');
    expect(html).not.toContain('optional-mark');
    expect(html).toContain('தொலைபேசி');
  });
});
