import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { DEFAULT_FORMAT_CONTEXT, resolved_locale, type FormatContext } from './context';
import { format_money } from './money';
import { format_date, type DateStyle } from './dates';
import { format_number } from './numbers';

const Context = createContext<FormatContext>(DEFAULT_FORMAT_CONTEXT);

/** Gives every screen below it the language, number locale, date order and zone to format with. */
export function FormatProvider({ value, children }: { value: FormatContext; children: ReactNode }) {
  const { language, locale, dateFormat, timeZone } = value;
  const stable = useMemo(
    () => ({ language, locale, dateFormat, timeZone }),
    [language, locale, dateFormat, timeZone],
  );
  return <Context.Provider value={stable}>{children}</Context.Provider>;
}

/** The formatting context with its functions bound to it. */
export interface BoundFormat {
  context: FormatContext;
  /** The resolved locale tag. */
  locale: string;
  format_money(amount: number | bigint, currency: string): string;
  /** Medium style unless told otherwise. */
  format_date(value: string | null | undefined, style?: DateStyle): string;
  format_number(value: number | bigint): string;
}

export function useFormat(): BoundFormat {
  const context = useContext(Context);
  return useMemo(
    () => ({
      context,
      locale: resolved_locale(context),
      format_money: (amount, currency) => format_money(amount, currency, context),
      format_date: (value, style = 'medium') => format_date(value, context, style),
      format_number: (value) => format_number(value, context),
    }),
    [context],
  );
}
