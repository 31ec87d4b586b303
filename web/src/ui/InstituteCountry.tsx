import { createContext, useContext, type ReactNode } from 'react';

const Context = createContext('');

/** Hands the institute's `country` setting (free text, "" when unset) to the phone fields below. */
export function InstituteCountryProvider({ country, children }: { country: string; children: ReactNode }) {
  return <Context.Provider value={country}>{children}</Context.Provider>;
}

export function useInstituteCountry(): string {
  return useContext(Context);
}
