// The overview: the institute's clock, three counts, today's classes and the next jobs. It reads
// only the lists the page loaded and calls nothing itself.
import { useEffect, useMemo, useState } from 'react';
import { usePage } from '../../page/pageContext';
import { useFormat } from '../../format';
import { computer_zone, usable_zone } from '../../format/context';
import { useTranslate } from '../../i18n';
import { Icon, type IconName } from '../../ui/Icon';
import { active_enrolment_counts, hand_angles, todays_classes } from './overviewLogic';
import './overview.css';

function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const tick = () => setNow(new Date());
    const timer = window.setInterval(tick, 1000);
    const visible = () => {
      if (document.visibilityState === 'visible') tick();
    };
    document.addEventListener('visibilitychange', visible);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', visible);
    };
  }, []);
  return now;
}

function ClockFace({ now, zone }: { now: Date; zone: string }) {
  const reader = useMemo(
    () => new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: 'numeric', second: 'numeric', hourCycle: 'h23', timeZone: zone }),
    [zone],
  );
  const parts = reader.formatToParts(now);
  const value = (type: string) => Number(parts.find((part) => part.type === type)?.value ?? 0);
  const angles = hand_angles(value('hour'), value('minute'), value('second'));
  return (
    <svg className="clock-face" viewBox="0 0 100 100" width="112" height="112" aria-hidden="true">
      <circle cx="50" cy="50" r="46" className="clock-rim" />
      {Array.from({ length: 12 }, (_, index) => (
        <line
          key={index}
          x1="50"
          y1={index % 3 === 0 ? 10 : 12}
          x2="50"
          y2="17"
          className={index % 3 === 0 ? 'clock-tick long' : 'clock-tick'}
          transform={`rotate(${index * 30} 50 50)`}
        />
      ))}
      <line x1="50" y1="50" x2="50" y2="28" className="clock-hour" transform={`rotate(${angles.hour} 50 50)`} />
      <line x1="50" y1="50" x2="50" y2="18" className="clock-minute" transform={`rotate(${angles.minute} 50 50)`} />
      <line x1="50" y1="56" x2="50" y2="14" className="clock-second" transform={`rotate(${angles.second} 50 50)`} />
      <circle cx="50" cy="50" r="2.5" className="clock-pin" />
    </svg>
  );
}

const ACTIONS: ReadonlyArray<{ section: string; title: string; line: string; icon: IconName; ownerOnly: boolean }> = [
  { section: 'students', title: 'Student directory', line: 'Find a student and open their profile.', icon: 'students', ownerOnly: false },
  { section: 'fees', title: 'Collect a payment', line: 'Choose a student, class and month.', icon: 'fees', ownerOnly: false },
  { section: 'academics', title: 'Exams & marks', line: 'Record results and explore progress.', icon: 'academics', ownerOnly: true },
];

export function OverviewSection() {
  const translate = useTranslate();
  const page = usePage();
  const { locale, format_number, context } = useFormat();
  const now = useNow();
  const zone = usable_zone(context.timeZone) ?? computer_zone();
  const formats = useMemo(
    () => ({
      heading: new Intl.DateTimeFormat(locale, { weekday: 'long', month: 'long', day: 'numeric', timeZone: zone }),
      time: new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', timeZone: zone }),
    }),
    [locale, zone],
  );
  const heading = formats.heading.format(now);
  const time = formats.time.format(now);
  // The rows change with the lists, not with the clock: the enrolments are counted once per
  // reload, and the rows are drawn up again only when a quarter of an hour has begun, the
  // finest step at which any zone's day can turn.
  const counted = useMemo(() => active_enrolment_counts(page.enrollments), [page.enrollments]);
  const quarter = Math.floor(now.getTime() / 900_000);
  const rows = useMemo(
    () => todays_classes(page.classes, page.enrollments, new Date(quarter * 900_000 + 1), counted),
    [page.classes, page.enrollments, counted, quarter],
  );
  const counts: ReadonlyArray<{ label: string; value: number; icon: IconName; hue: string }> = [
    { label: 'Students', value: page.students.length, icon: 'students', hue: 'blue' },
    { label: 'Classes', value: page.classes.length, icon: 'classes', hue: 'violet' },
    { label: 'Check-ins today', value: page.checkInsToday, icon: 'attendance', hue: 'teal' },
  ];
  return (
    <section className="page active overview-page">
      <h1 className="page-title">{translate('Overview')}</h1>
      <section className="panel overview-clock" aria-label={translate('Today')}>
        <div className="clock-text">
          <h2>{heading}</h2>
          <p className="clock-time">
            <time dateTime={now.toISOString()}>{time}</time>
            <span className="clock-zone">{zone.replaceAll('_', ' ')}</span>
          </p>
          <button type="button" className="primary" onClick={() => page.openSection('attendance')}>
            {translate('Open attendance')}
          </button>
        </div>
        <ClockFace now={now} zone={zone} />
      </section>
      <div className="overview-counts">
        {counts.map((count) => (
          <div key={count.label} className={`stat-tile overview-count hue-${count.hue}`}>
            <span className="count-symbol">
              <Icon name={count.icon} />
            </span>
            <span className="count-text">
              <strong>{format_number(count.value)}</strong>
              <span>{translate(count.label)}</span>
            </span>
          </div>
        ))}
      </div>
      <div className="overview-columns">
        <section className="panel overview-today" aria-labelledby="overview-today-heading">
          <div className="table-heading">
            <h2 id="overview-today-heading">{translate("Today's classes")}</h2>
            <button type="button" className="text-button" onClick={() => page.openSection('classes')}>
              {translate('View classes')}
            </button>
          </div>
          {rows.length === 0 ? (
            <div className="overview-empty">
              <p>{translate('No classes scheduled today.')}</p>
              <button type="button" className="secondary" onClick={() => page.openSection('classes')}>
                {translate('View classes')}
              </button>
            </div>
          ) : (
            <ul className="today-list">
              {rows.map((row) => (
                <li key={`${row.classId}-${row.startTime}`}>
                  <button type="button" className="today-row" onClick={() => page.openSection('classes')}>
                    <span className="today-time">
                      <strong>{row.startTime}</strong>
                      <span>{row.endTime}</span>
                    </span>
                    <span className="today-class">
                      <strong>{row.name}</strong>
                      <span>{row.teacher}</span>
                    </span>
                    <span className="today-enrolled">
                      <Icon name="students" size={16} />
                      {format_number(row.enrolled)}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section className="panel overview-actions" aria-labelledby="overview-actions-heading">
          <h2 id="overview-actions-heading">{translate('Your next action')}</h2>
          {ACTIONS.filter((action) => page.isOwner || !action.ownerOnly).map((action) => (
            <button key={action.section} type="button" className="next-action" onClick={() => page.openSection(action.section)}>
              <Icon name={action.icon} />
              <span>
                <strong>{translate(action.title)}</strong>
                <span>{translate(action.line)}</span>
              </span>
              <span aria-hidden="true">›</span>
            </button>
          ))}
        </section>
      </div>
    </section>
  );
}
