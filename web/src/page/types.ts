// Replies the page root reads.
import type { WorkspaceStatus } from './screen';

export type { WorkspaceStatus };

export interface UserProfile {
  id: string;
  name: string;
  email: string;
  role: string;
  created_at?: string;
  picture?: string;
  phone?: string;
  phoneCountry?: string;
  language?: string;
  numberLocale?: string;
}

export interface AuthStatus {
  setupRequired: boolean;
  user: UserProfile | null;
}

export interface InstituteSettings {
  instituteName: string;
  businessType: string;
  language: string;
  numberLocale: string;
  dateFormat: string;
  currency: string;
  timeZone: string;
  accent: string;
  phone: string;
  phoneCountry: string;
  address: string;
  contactEmail: string;
  website: string;
  city: string;
  region: string;
  country: string;
  postalCode: string;
  currencyIsDefault: boolean;
  installationId: string;
}

export interface AppInfo {
  version: string;
  migrated: boolean;
  development: boolean;
  /** Where the start moved a log left beside the database that it did not apply; absent when none. */
  logSetAside?: string;
}

export type Row = Record<string, unknown> & { id?: string };

/** The first-login details carried by a sign-up form. */
export interface FirstLoginDetails {
  phone?: string;
  phoneCountry?: string;
  country?: string;
  businessType?: string;
  address?: string;
}
