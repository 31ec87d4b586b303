import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useTranslate } from '../i18n';
import { month_label, useFormat } from '../format';
import { PickerPanel, Popup } from './dialogs';
import { Icon } from './Icon';
import {
  calendar_weeks,
  computer_today,
  date_text,
  hour_has_time,
  hour_of,
  month_names,
  shift_month,
  starting_time,
  time_allowed,
  time_text,
  two,
  weekday_names,
  with_hour,
  type TimeBounds,
} from './pickerLogic';
import { OptionalMark } from './OptionalMark';

export { OptionalMark };

/** Keeps a picker's shown value in step with its given value and with resets of its form. */
function usePickerValue(value: string, anchor: RefObject<HTMLElement | null>) {
  const [current, setCurrent] = useState(value);
  const given = useRef(value);
  useEffect(() => {
    given.current = value;
    setCurrent(value);
  }, [value]);
  useEffect(() => {
    const form = anchor.current?.closest('form');
    if (!form) return undefined;
    const reset = () => setCurrent(given.current);
    form.addEventListener('reset', reset);
    return () => form.removeEventListener('reset', reset);
  }, [anchor]);
  return [current, setCurrent] as const;
}

export interface DatePickerProps {
  /** English label. */
  label: string;
  name?: string;
  value: string;
  onChange?: (value: string) => void;
  optional?: boolean;
  /** Latest selectable date (YYYY-MM-DD). */
  latest?: string;
}

export function DatePicker({ label, name, value, onChange, optional = false, latest }: DatePickerProps) {
  const translate = useTranslate();
  const format = useFormat();
  const trigger = useRef<HTMLButtonElement>(null);
  const [current, setCurrent] = usePickerValue(value, trigger);
  const [open, setOpen] = useState(false);
  const shownLabel = translate(label);

  const choose = (next: string) => {
    setCurrent(next);
    onChange?.(next);
    setOpen(false);
  };

  return (
    <div className="picker-field date-field">
      <span className="field-caption">
        {shownLabel}
        {optional && <OptionalMark />}
      </span>
      <button ref={trigger} type="button" className="picker-trigger" aria-label={shownLabel} onClick={() => setOpen(true)}>
        <span>{current === '' ? translate('Choose date') : format.format_date(current, 'medium')}</span>
        <Icon name="calendar" size={16} />
      </button>
      {name !== undefined && <input type="hidden" name={name} value={current} />}
      {open && (
        <DatePanel
          label={shownLabel}
          value={current}
          optional={optional}
          latest={latest}
          locale={format.locale}
          onChoose={choose}
          onClose={() => setOpen(false)}
        />
      )}
    </div>
  );
}

function DatePanel({
  label,
  value,
  optional,
  latest,
  locale,
  onChoose,
  onClose,
}: {
  label: string;
  value: string;
  optional: boolean;
  latest?: string;
  locale: string;
  onChoose: (value: string) => void;
  onClose: () => void;
}) {
  const translate = useTranslate();
  const today = computer_today();
  const start = /^\d{4}-\d{2}-\d{2}$/.test(value) ? value : today;
  const [view, setView] = useState({ year: Number(start.slice(0, 4)), month: Number(start.slice(5, 7)) });
  // The typed year stays as typed until it makes a year of the range.
  const [yearText, setYearText] = useState(String(view.year));
  useEffect(() => setYearText(String(view.year)), [view.year]);
  const months = useMemo(() => month_names(locale), [locale]);
  const weekdays = useMemo(() => weekday_names(locale), [locale]);
  const weeks = useMemo(() => calendar_weeks(view.year, view.month), [view.year, view.month]);
  const tooLate = (date: string) => latest !== undefined && latest !== '' && date > latest;

  return (
    <PickerPanel label={label} onClose={onClose}>
      <div className="picker-nav">
        <button type="button" aria-label={translate('Previous month')} onClick={() => setView(shift_month(view.year, view.month, -1))}>
          ‹
        </button>
        <select
          aria-label={translate('Month')}
          value={view.month}
          onChange={(event) => setView({ ...view, month: Number(event.target.value) })}
        >
          {months.map((name, index) => (
            <option key={name} value={index + 1}>
              {name}
            </option>
          ))}
        </select>
        <input
          type="number"
          aria-label={translate('Year')}
          min={1900}
          max={2100}
          value={yearText}
          onChange={(event) => {
            setYearText(event.target.value);
            const year = Number(event.target.value);
            if (Number.isInteger(year) && year >= 1900 && year <= 2100) setView({ ...view, year });
          }}
          onBlur={() => setYearText(String(view.year))}
        />
        <button type="button" aria-label={translate('Next month')} onClick={() => setView(shift_month(view.year, view.month, 1))}>
          ›
        </button>
      </div>
      {/* Rows of cells as a grid asks for: the weekday names, then one row per week. */}
      <div className="calendar-grid" role="grid">
        <div className="calendar-row" role="row">
          {weekdays.map((day, column) => (
            <span key={column} className="calendar-weekday" role="columnheader">
              {day}
            </span>
          ))}
        </div>
        {weeks.map((week, row) => (
          <div key={row} className="calendar-row" role="row">
            {week.map((day, column) => {
              if (day === null) return <span key={`blank-${column}`} className="calendar-blank" role="gridcell" />;
              const date = date_text(view.year, view.month, day);
              const selected = date === value;
              return (
                <span key={date} className="calendar-cell" role="gridcell">
                  <button
                    type="button"
                    className={selected ? 'calendar-day selected' : 'calendar-day'}
                    aria-label={date}
                    aria-pressed={selected}
                    data-initial-focus={selected ? '' : undefined}
                    disabled={tooLate(date)}
                    onClick={() => onChoose(date)}
                  >
                    {day}
                  </button>
                </span>
              );
            })}
          </div>
        ))}
      </div>
      <div className="picker-footer">
        {optional && (
          <button type="button" className="text-button" onClick={() => onChoose('')}>
            {translate('Clear')}
          </button>
        )}
        <button type="button" className="secondary" disabled={tooLate(today)} onClick={() => onChoose(today)}>
          {translate('Today')}
        </button>
      </div>
    </PickerPanel>
  );
}

export interface TimePickerProps {
  /** Accessible label, already translated. */
  label: string;
  /** Visible caption, already translated. */
  caption: string;
  value: string;
  onChange: (value: string) => void;
  after?: string;
  latest?: string;
}

export function TimePicker({ label, caption, value, onChange, after, latest = '23:59' }: TimePickerProps) {
  const translate = useTranslate();
  const [open, setOpen] = useState(false);
  return (
    <div className="picker-field time-field">
      <span className="field-caption">{caption}</span>
      <button type="button" className="picker-trigger" aria-label={label} onClick={() => setOpen(true)}>
        <span>{value === '' ? translate('Choose time') : value}</span>
        <Icon name="clock" size={16} />
      </button>
      {open && (
        <TimePanel
          label={label}
          value={value}
          bounds={{ after, latest }}
          onDone={(time) => {
            onChange(time);
            setOpen(false);
          }}
          onClose={() => setOpen(false)}
        />
      )}
    </div>
  );
}

function TimePanel({
  label,
  value,
  bounds,
  onDone,
  onClose,
}: {
  label: string;
  value: string;
  bounds: TimeBounds;
  onDone: (value: string) => void;
  onClose: () => void;
}) {
  const translate = useTranslate();
  const [pending, setPending] = useState(() => starting_time(value, bounds));
  const hour = hour_of(pending);
  const minute = pending === '' ? 0 : Number(pending.slice(3));
  const half = hour >= 12 ? 12 : 0;
  const takeHour = (next: number) => {
    const moved = with_hour(pending, next, bounds);
    if (moved !== undefined) setPending(moved);
  };
  const otherHalf = hour >= 12 ? hour - 12 : hour + 12;

  return (
    <PickerPanel label={label} onClose={onClose}>
      <div className="clock-face">
        <span className="clock-hand" style={{ transform: `rotate(${(hour % 12) * 30}deg)` }} aria-hidden="true" />
        {Array.from({ length: 12 }, (_, i) => {
          const dial = i + 1;
          const meaning = (dial % 12) + half;
          const angle = (dial * 30 * Math.PI) / 180;
          return (
            <button
              key={dial}
              type="button"
              className="clock-hour"
              style={{ left: `${50 + 39 * Math.sin(angle)}%`, top: `${50 - 39 * Math.cos(angle)}%` }}
              disabled={!hour_has_time(meaning, bounds)}
              aria-pressed={pending !== '' && meaning === hour}
              onClick={() => takeHour(meaning)}
            >
              {dial}
            </button>
          );
        })}
      </div>
      <div className="time-selects">
        <label>
          {translate('Hours')}
          <select value={two(hour)} onChange={(event) => takeHour(Number(event.target.value))}>
            {Array.from({ length: 24 }, (_, h) => (
              <option key={h} value={two(h)} disabled={!hour_has_time(h, bounds)}>
                {two(h)}
              </option>
            ))}
          </select>
        </label>
        <label>
          {translate('Minutes')}
          <select
            value={two(minute)}
            onChange={(event) => {
              const next = time_text(hour, Number(event.target.value));
              if (time_allowed(next, bounds)) setPending(next);
            }}
          >
            {Array.from({ length: 60 }, (_, m) => (
              <option key={m} value={two(m)} disabled={!time_allowed(time_text(hour, m), bounds)}>
                {two(m)}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="picker-footer">
        <button type="button" className="secondary" disabled={!hour_has_time(otherHalf, bounds)} onClick={() => takeHour(otherHalf)}>
          {hour < 12 ? 'AM' : 'PM'}
        </button>
        <button type="button" className="primary" disabled={!time_allowed(pending, bounds)} onClick={() => onDone(pending)}>
          {translate('Done')}
        </button>
      </div>
    </PickerPanel>
  );
}

export interface MonthPickerProps {
  label?: string;
  value: string;
  onChange: (value: string) => void;
  optional?: boolean;
}

export function MonthPicker({ label = 'Month', value, onChange, optional = false }: MonthPickerProps) {
  const translate = useTranslate();
  const format = useFormat();
  const [open, setOpen] = useState(false);
  const shownLabel = translate(label);
  return (
    <div className="picker-field month-field">
      <span className="field-caption">
        {shownLabel}
        {optional && <OptionalMark />}
      </span>
      <button type="button" className="picker-trigger" aria-label={shownLabel} onClick={() => setOpen(true)}>
        <span>{value === '' ? translate('All months') : month_label(value, format.locale, 'billing')}</span>
        <span aria-hidden="true">▦</span>
      </button>
      {open && (
        <MonthPanel
          value={value}
          optional={optional}
          locale={format.locale}
          onChoose={(month) => {
            onChange(month);
            setOpen(false);
          }}
          onClose={() => setOpen(false)}
        />
      )}
    </div>
  );
}

function MonthPanel({
  value,
  optional,
  locale,
  onChoose,
  onClose,
}: {
  value: string;
  optional: boolean;
  locale: string;
  onChoose: (value: string) => void;
  onClose: () => void;
}) {
  const translate = useTranslate();
  const start = /^\d{4}-\d{2}$/.test(value) ? Number(value.slice(0, 4)) : Number(computer_today().slice(0, 4));
  const [year, setYear] = useState(start);
  const names = useMemo(() => month_names(locale), [locale]);
  return (
    <Popup title="Select month" className="month-picker-dialog" onClose={onClose}>
      <div className="picker-nav">
        <button type="button" aria-label={translate('Previous year')} disabled={year <= 1} onClick={() => setYear(year - 1)}>
          ‹
        </button>
        <strong className="picker-year">{year}</strong>
        <button type="button" aria-label={translate('Next year')} disabled={year >= 9999} onClick={() => setYear(year + 1)}>
          ›
        </button>
      </div>
      <div className="month-grid">
        {names.map((name, index) => {
          const month = `${String(year).padStart(4, '0')}-${two(index + 1)}`;
          return (
            <button
              key={month}
              type="button"
              aria-label={month}
              aria-pressed={month === value}
              data-initial-focus={month === value ? '' : undefined}
              onClick={() => onChoose(month)}
            >
              {name}
            </button>
          );
        })}
      </div>
      {optional && (
        <div className="picker-footer">
          <button type="button" className="text-button" onClick={() => onChoose('')}>
            {translate('All months')}
          </button>
        </div>
      )}
    </Popup>
  );
}

