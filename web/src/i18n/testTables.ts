// Unit tests read Sinhala and Tamil wordings synchronously, as the page does once a language's
// table is in; the page fetches each table with its language (see ensure_language).
import { ensure_language } from './translate';

await Promise.all([ensure_language('si'), ensure_language('ta')]);
