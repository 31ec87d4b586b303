// What the sign-in, sign-up and first-login screens import of the institute details block.
// Those screens are drawn at start-up, while the phone-number data they need only when the
// institute details appear is a quarter of the page's script: the details block is fetched with
// its first appearance, behind the lazy boundary below.
import { lazy, Suspense } from 'react';
// Only the props' type comes from the block's module here; the type is gone from the script.
import type { InstituteDetailsProps } from './InstituteDetails';
import './instituteDetails.css';

const DetailsBlock = lazy(() => import('./InstituteDetails').then((module) => ({ default: module.InstituteDetailsBlock })));

/**
 * The institute details block of sign-up and the first-login setup: country, business type,
 * contact number and address. Until its code is in, an empty space of its height holds its
 * place (a moment on this computer), so nothing around it jumps and no half block is shown.
 */
export function InstituteDetailsFields(props: InstituteDetailsProps) {
  return (
    <Suspense fallback={<div className="institute-details-loading" aria-busy="true" />}>
      <DetailsBlock {...props} />
    </Suspense>
  );
}
