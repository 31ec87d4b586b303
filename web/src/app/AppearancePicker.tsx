import { useTranslate } from '../i18n';
import type { Appearance } from '../page/appearance';
import { usePage } from '../page/pageContext';

const CHOICES: ReadonlyArray<{ value: Appearance; label: string; worded: boolean }> = [
  { value: 'system', label: 'System', worded: false },
  { value: 'light', label: 'Light', worded: true },
  { value: 'dark', label: 'Dark', worded: true },
];

function ChoiceIcon({ value }: { value: Appearance }) {
  const common = { width: 16, height: 16, viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', strokeWidth: 1.7, strokeLinecap: 'round' as const, strokeLinejoin: 'round' as const, 'aria-hidden': true };
  if (value === 'light') {
    return (
      <svg {...common}>
        <circle cx="12" cy="12" r="4" />
        <path d="M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4" />
      </svg>
    );
  }
  if (value === 'dark') {
    return (
      <svg {...common}>
        <path d="M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z" />
      </svg>
    );
  }
  return (
    <svg {...common}>
      <rect x="3" y="4" width="18" height="12" rx="2" />
      <path d="M8 20h8M12 16v4" />
    </svg>
  );
}

/** System, light or dark; "Light" and "Dark" also carry their word when labels are shown. */
export function AppearancePicker({ withLabels = false }: { withLabels?: boolean }) {
  const translate = useTranslate();
  const { appearance, setAppearance } = usePage();
  return (
    <div className="theme-picker" role="group" aria-label={translate('Appearance')}>
      {CHOICES.map((choice) => (
        <button
          key={choice.value}
          type="button"
          className={appearance === choice.value ? 'theme-choice active' : 'theme-choice'}
          aria-label={translate(choice.label)}
          title={translate(choice.label)}
          aria-pressed={appearance === choice.value}
          onClick={() => setAppearance(choice.value)}
        >
          <ChoiceIcon value={choice.value} />
          {withLabels && choice.worded && <span aria-hidden="true">{translate(choice.label)}</span>}
        </button>
      ))}
    </div>
  );
}
