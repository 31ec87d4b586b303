// What the class form sends and asks about, worked out from its values.
import type { InstituteSettings, Row } from '../../page/types';
import { institute_zone, minor_units_to_text, to_minor_units } from '../../format';
import { default_currency } from '../../format/phone';
import type { FormRecord } from '../../ui/forms';
import type { TimetableRow } from './timetable';

export type ClassType = 'physical' | 'online';

export interface ClassChoices {
  classType: ClassType;
  rows: readonly TimetableRow[];
}

/**
 * The zone a class is saved in: its own, else the institute's. An edited class keeps its zone
 * whatever its halls or type become; the native side stores every zone under the zone database's
 * own name, so the browser's spelling of the computer's zone ("UTC", "Asia/Calcutta") and the
 * halls' ("Etc/UTC", "Asia/Kolkata") meet as one name.
 */
export function class_zone(row: Row | null, settings: InstituteSettings): string {
  const own = typeof row?.time_zone === 'string' ? row.time_zone : '';
  return own !== '' ? own : institute_zone(settings);
}

/** The currency the fee field starts with. */
export function starting_currency(row: Row | null, settings: InstituteSettings, language: string): string {
  const own = typeof row?.fee_currency === 'string' ? row.fee_currency : '';
  if (own !== '') return own;
  if (!settings.currencyIsDefault && settings.currency) return settings.currency;
  return default_currency(settings.country ?? '', institute_zone(settings), language);
}

export function starting_fee(row: Row | null): string {
  const fee = row?.fee_minor;
  const currency = typeof row?.fee_currency === 'string' ? row.fee_currency : '';
  return typeof fee === 'number' ? minor_units_to_text(fee, currency) : '';
}

/** The fee in minor units: null for an empty field, undefined when it cannot be read. */
export function fee_minor(values: FormRecord): number | null | undefined {
  const text = (values.feeAmount ?? '').trim();
  if (text === '') return null;
  const currency = values.feeCurrency ?? '';
  if (currency === '') return undefined;
  const converted = to_minor_units(text, currency);
  return converted.ok ? converted.value : undefined;
}

/** Labels of the optional details the form leaves empty, in the order they are asked about. */
export function missing_optional(values: FormRecord, choices: ClassChoices): string[] {
  const missing: string[] = [];
  if ((values.feeAmount ?? '').trim() === '') missing.push('Monthly fee');
  if ((values.description ?? '').trim() === '') missing.push('Description');
  if (choices.classType === 'online' && (values.meetingUrl ?? '').trim() === '') missing.push('Meeting link');
  if (choices.classType === 'physical' && choices.rows.some((row) => row.hallId === null)) missing.push('Default hall');
  return missing;
}

/** The save input of the class form; undefined when the fee cannot be read. */
export function class_input(
  values: FormRecord,
  choices: ClassChoices,
  zone: string,
): Record<string, unknown> | undefined {
  const fee = fee_minor(values);
  if (fee === undefined) return undefined;
  const online = choices.classType === 'online';
  const input: Record<string, unknown> = {
    name: values.name ?? '',
    subjectId: values.subjectId ?? '',
    instructorId: values.instructorId ?? '',
    classType: choices.classType,
    meetingUrl: online ? (values.meetingUrl ?? '') : '',
    description: values.description ?? '',
    timeZone: zone,
    schedules: choices.rows.map((row) => ({
      weekday: row.weekday,
      startTime: row.startTime,
      endTime: row.endTime,
      hallId: online ? null : row.hallId,
    })),
    feeMinor: fee,
  };
  if ((values.feeCurrency ?? '') !== '') input.feeCurrency = values.feeCurrency;
  return input;
}
