// The weekly timetable editor: one row per ticked day with its start, end and, for a physical
// class, its hall.
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { TimePicker } from '../../ui/pickers';
import { hall_options } from './halls';
import {
  LATEST_END,
  LATEST_START,
  WEEKDAYS,
  add_day,
  copy_first_time,
  remove_day,
  row_minutes,
  rows_valid,
  weekday_name,
  with_end,
  with_start,
  type TimetableRow,
} from './timetable';

export interface TimetableEditorProps {
  rows: readonly TimetableRow[];
  onChange: (rows: TimetableRow[]) => void;
  /** Halls to offer; none for an online class. */
  halls: readonly Row[] | null;
  /** The hall a newly ticked day starts in. */
  defaultHall: string | null;
}

export function TimetableEditor({ rows, onChange, halls, defaultHall }: TimetableEditorProps) {
  const translate = useTranslate();
  const replace = (weekday: number, next: TimetableRow) =>
    onChange(rows.map((row) => (row.weekday === weekday ? next : row)));

  return (
    <fieldset className="schedule-editor">
      <legend>{translate('Teaching days and times')}</legend>
      <div className="schedule-days">
        {WEEKDAYS.map((day, index) => {
          const weekday = index + 1;
          return (
            <label key={day} className="choice schedule-day">
              <input
                type="checkbox"
                checked={rows.some((row) => row.weekday === weekday)}
                onChange={(event) =>
                  onChange(
                    event.target.checked
                      ? add_day(rows, weekday, halls === null ? null : defaultHall)
                      : remove_day(rows, weekday),
                  )
                }
              />
              <span>{translate(day)}</span>
            </label>
          );
        })}
      </div>
      {rows.map((row) => {
        const day = translate(weekday_name(row.weekday));
        const minutes = row_minutes(row);
        return (
          <div key={row.weekday} className="schedule-row">
            <div className="schedule-row-title">
              <strong>{day}</strong>
              {minutes === null ? (
                <span className="schedule-row-error">{translate('End must follow start')}</span>
              ) : (
                <span className="schedule-row-length">
                  {minutes} {translate('minutes')}
                </span>
              )}
            </div>
            <div className="schedule-row-fields">
              <TimePicker
                label={`${day} ${translate('Start')}`}
                caption={translate('Start')}
                value={row.startTime}
                latest={LATEST_START}
                onChange={(time) => replace(row.weekday, with_start(row, time))}
              />
              <TimePicker
                label={`${day} ${translate('End')}`}
                caption={translate('End')}
                value={row.endTime}
                after={row.startTime}
                latest={LATEST_END}
                onChange={(time) => replace(row.weekday, with_end(row, time))}
              />
              {halls !== null && (
                <label className="field">
                  <span className="field-caption">{translate('Hall')}</span>
                  <select
                    aria-label={`${day} ${translate('Hall')}`}
                    value={row.hallId ?? ''}
                    onChange={(event) => replace(row.weekday, { ...row, hallId: event.target.value || null })}
                  >
                    {hall_options(halls, row.hallId, translate('Unassigned')).map((option) => (
                      <option key={option.value} value={option.value}>
                        {option.label}
                      </option>
                    ))}
                  </select>
                </label>
              )}
            </div>
          </div>
        );
      })}
      {rows.length > 1 && (
        <button
          type="button"
          className="text-button"
          disabled={!rows_valid(rows)}
          onClick={() => onChange(copy_first_time(rows))}
        >
          {translate('Copy first time to selected days')}
        </button>
      )}
    </fieldset>
  );
}
