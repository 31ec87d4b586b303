// What the sign-in, sign-up and first-login screens import of the institute details block.
// Those screens are drawn at start-up, while the phone-number data they need only when the
// institute details appear is a quarter of the page's script: the details block is fetched with
// its first appearance, behind the lazy boundary below.
import { lazy, Suspense } from 'react';
import { browser_language } from '../i18n';
import './instituteDetails.css';

/** The language region names are shown in: the page's own, else the browser's, else English. */
export function interface_language(): string {
  const root = typeof document === 'undefined' ? '' : document.documentElement.lang;
  return root !== '' ? root : browser_language();
}

export interface InstituteDetailsFieldsProps {
  /** A contact number already known, shown in the contact number field. */
  phone?: string;
}

const DetailsBlock = lazy(() => import('./InstituteDetails').then((module) => ({ default: module.InstituteDetailsFields })));

/**
 * The institute details block of sign-up and the first-login setup: country, business type,
 * contact number and address. Until its code is in, an empty space of its height holds its
 * place (a moment on this computer), so nothing around it jumps and no half block is shown.
 */
export function InstituteDetailsFields(props: InstituteDetailsFieldsProps) {
  return (
    <Suspense fallback={<div className="institute-details-loading" aria-busy="true" />}>
      <DetailsBlock {...props} />
    </Suspense>
  );
}
