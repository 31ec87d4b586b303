import { useTranslate } from '../i18n';

/**
 * The translated "optional" mark after a caption, in parentheses. Every optional field shows it
 * this one way; it has a module of its own so the start-up screens use it without the pickers.
 */
export function OptionalMark() {
  const translate = useTranslate();
  return <span className="optional-mark"> ({translate('optional')})</span>;
}
