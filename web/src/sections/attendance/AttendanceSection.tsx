// The attendance section: the front desk's check-in by typed or scanned card code with the
// shared PIN, or by the camera, and the list of a day's check-ins. The native side decides
// windows, cards, enrolment and duplicates; this screen only asks and reports.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { call } from '../../bridge/call';
import { error_text } from '../../bridge/errors';
import { usePage } from '../../page/pageContext';
import type { Row } from '../../page/types';
import { CameraCapture } from '../../camera/CameraCapture';
import { format_date_time, format_short_time, institute_today, institute_zone } from '../../format';
import { useTranslate } from '../../i18n';
import { Popup } from '../../ui/dialogs';
import { ErrorLine, RecordOptions } from '../../ui/forms';
import { Icon } from '../../ui/Icon';
import { DatePicker } from '../../ui/pickers';
import { notify } from '../../ui/notify';
import { ColumnHeadings } from '../../ui/tables';
import { useListPager } from '../records/directory';
import type { RecordsSectionProps } from '../records/RecordsWorkspace';
import { PaymentStatus } from './PaymentStatus';
import './attendance.css';

/** Milliseconds between two window status requests for the chosen class. */
export const STATUS_POLL_MS = 5000;

interface WindowStatus {
  state: string;
  opensAt?: string;
}

interface CheckInAnswer {
  studentId: string;
  studentName: string;
  duplicate: boolean;
}

type CheckInRequest = { frame: string } | { cardCode: string; pin: string };

const STATE_TEXT: Record<string, string> = {
  disabled: 'Disabled',
  open: 'Open',
  upcoming: 'Upcoming',
  closed: 'Closed',
};

/** A typed or scanned card code as it is sent: trimmed and upper-cased. */
export function normalised_code(text: string): string {
  return text.trim().toUpperCase();
}

function text_of(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function AttendanceSection({ lists, settings }: RecordsSectionProps) {
  const translate = useTranslate();
  const page = usePage();
  const classes = lists.classes;
  const zone = institute_zone(settings);

  const [classId, setClassId] = useState('');
  const [historyDate, setHistoryDate] = useState(() => institute_today(settings));
  const [checkIns, setCheckIns] = useState<Row[]>([]);
  const [status, setStatus] = useState<WindowStatus | null>(null);
  const [pinConfigured, setPinConfigured] = useState(false);
  const [cardCode, setCardCode] = useState('');
  const [cameraOn, setCameraOn] = useState(false);
  const [pinOpen, setPinOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  // The failure as received; shown stripped of its code and translated.
  const [failure, setFailure] = useState('');
  const [lastCheckedIn, setLastCheckedIn] = useState<{ studentId: string; classId: string; serial: number } | null>(null);

  const running = useRef(false);
  const open = useRef(true);
  const chosenClass = useRef('');
  const shownDate = useRef(historyDate);
  const serial = useRef(0);
  const cardField = useRef<HTMLInputElement>(null);
  const refreshWorkspace = useRef(page.refresh_workspace_data);
  refreshWorkspace.current = page.refresh_workspace_data;

  const setError = useCallback((reason: unknown) => {
    setFailure(reason instanceof Error ? reason.message : String(reason));
  }, []);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  // Answers for a date that is no longer shown, or after the section closed, are dropped.
  const fetchCheckIns = useCallback(async (date: string) => {
    const rows = await call<Row[]>('attendanceFor', date);
    if (open.current && shownDate.current === date) setCheckIns(rows);
  }, []);

  const loadCheckIns = useCallback(
    (date: string) => {
      fetchCheckIns(date).catch((reason: unknown) => {
        if (open.current && shownDate.current === date) setError(reason);
      });
    },
    [fetchCheckIns, setError],
  );

  useEffect(() => {
    call<{ configured: boolean }>('attendancePinStatus').then(
      (answer) => {
        if (open.current) setPinConfigured(answer?.configured === true);
      },
      (reason: unknown) => {
        if (open.current) setError(reason);
      },
    );
    loadCheckIns(shownDate.current);
  }, [loadCheckIns, setError]);

  // The chosen class's window, at once and then every five seconds while it stays chosen.
  useEffect(() => {
    setStatus(null);
    if (classId === '') return undefined;
    let live = true;
    const poll = () => {
      call<WindowStatus>('attendanceStatus', { classId }).then(
        (answer) => {
          if (live) setStatus(answer);
        },
        (reason: unknown) => {
          if (!live) return;
          setStatus(null);
          setError(reason);
        },
      );
    };
    poll();
    const timer = window.setInterval(poll, STATUS_POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [classId, setError]);

  const chooseClass = (next: string) => {
    chosenClass.current = next;
    setClassId(next);
    setCameraOn(false);
    setFailure('');
  };

  const chooseDate = (next: string) => {
    if (next === '' || next === shownDate.current) return;
    shownDate.current = next;
    setHistoryDate(next);
    loadCheckIns(next);
  };

  const checkIn = async (request: CheckInRequest) => {
    const forClass = chosenClass.current;
    if (running.current || forClass === '') return;
    if ('cardCode' in request && request.cardCode === '') return;
    running.current = true;
    setBusy(true);
    setFailure('');
    setLastCheckedIn(null);
    try {
      const answer =
        'frame' in request
          ? await call<CheckInAnswer>('checkInCamera', { classId: forClass, frame: request.frame })
          : await call<CheckInAnswer>('checkIn', { pin: request.pin, classId: forClass, cardCode: request.cardCode });
      // Recorded on the native side either way; a late answer is not shown against another class.
      if (!open.current || chosenClass.current !== forClass) return;
      notify(
        translate(answer.duplicate ? 'Already checked in: {name}' : 'Checked in: {name}', {
          name: text_of(answer.studentName),
        }),
      );
      setCardCode('');
      setPinOpen(false);
      serial.current += 1;
      setLastCheckedIn({ studentId: answer.studentId, classId: forClass, serial: serial.current });
      await fetchCheckIns(shownDate.current);
      await refreshWorkspace.current();
    } catch (reason) {
      if (open.current) setError(reason);
    } finally {
      running.current = false;
      if (open.current) {
        setBusy(false);
        cardField.current?.focus();
      }
    }
  };

  const windowOpen = status?.state === 'open';
  const canType = pinConfigured && !busy && classId !== '' && windowOpen;

  const submitCard = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!canType || normalised_code(cardCode) === '') return;
    setCameraOn(false);
    setPinOpen(true);
  };

  const errorShown = failure === '' ? '' : error_text(failure, translate);
  const chosen = classes.find((row) => row.id === classId);
  const pager = useListPager(checkIns, 'attendance', historyDate);

  let badge = null;
  if (status !== null) {
    const stateText = Object.hasOwn(STATE_TEXT, status.state) ? translate(STATE_TEXT[status.state]) : status.state;
    const classZone = text_of(chosen?.time_zone) || zone;
    const when = typeof status.opensAt === 'string' ? ` · ${format_date_time(status.opensAt, classZone)}` : '';
    badge = (
      <span role="status" className={`badge window-status window-${status.state}`}>
        {stateText}
        {when}
      </span>
    );
  }

  return (
    <div className="two-column attendance-desk">
      <section className="panel attendance-checkin">
        {!pinConfigured && <p className="notice attendance-pin-hint">{translate('Set a PIN before entering or scanning keyboard card codes.')}</p>}
        <form id="checkin-form" onSubmit={submitCard}>
          <fieldset>
            <h2 className="panel-heading">
              <Icon name="attendance" />
              {translate('Check in')}
            </h2>
            <label className="field">
              <span className="field-caption">{translate('Class')}</span>
              <select
                name="classId"
                required
                disabled={busy}
                value={classId}
                onChange={(event) => chooseClass(event.target.value)}
              >
                <option value="">{translate('Choose a class')}</option>
                <RecordOptions records={classes} />
              </select>
            </label>
            {badge}
            <label className="field">
              <span className="field-caption">{translate('Card code')}</span>
              <input
                ref={cardField}
                name="cardCode"
                required
                maxLength={128}
                autoComplete="off"
                value={cardCode}
                onChange={(event) => setCardCode(event.target.value)}
              />
            </label>
            <button type="submit" className="primary" disabled={!canType}>
              {translate('Record attendance')}
            </button>
            <p className="field-hint">{translate('Scan a QR or barcode card, or enter its code.')}</p>
          </fieldset>
        </form>
        {lastCheckedIn !== null && lastCheckedIn.classId === classId && (
          <PaymentStatus key={lastCheckedIn.serial} studentId={lastCheckedIn.studentId} classId={lastCheckedIn.classId} />
        )}
        <ErrorLine message={errorShown} />
        {cameraOn ? (
          <CameraCapture
            onRead={() => undefined}
            onFrame={(frame) => void checkIn({ frame })}
            onClose={() => setCameraOn(false)}
          />
        ) : (
          <button type="button" className="secondary" disabled={classId === '' || !windowOpen} onClick={() => setCameraOn(true)}>
            {translate('Start camera')}
          </button>
        )}
      </section>

      <section className="panel attendance-history">
        <div className="table-heading">
          <h2 className="panel-heading">
            <Icon name="check" />
            {translate('Check-ins')}
          </h2>
          <DatePicker label="History date" value={historyDate} onChange={chooseDate} />
        </div>
        {checkIns.length === 0 ? (
          <p className="empty-line">{translate('No check-ins for this date.')}</p>
        ) : (
          <>
            <table className="record-table">
              <ColumnHeadings scope="col" columns={['Student', 'Class', 'Time']} />
              <tbody>
                {pager.items.map((row) => (
                  <tr key={text_of(row.id)}>
                    <td>{text_of(row.student_name)}</td>
                    <td>{text_of(row.class_name)}</td>
                    <td>{format_short_time(text_of(row.checked_in_at), zone)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            {pager.bar}
          </>
        )}
      </section>

      {pinOpen && (
        <Popup title="Attendance PIN" className="attendance-pin-dialog" onClose={() => setPinOpen(false)}>
          <PinForm
            error={errorShown}
            busy={busy}
            onSubmit={(pin) => void checkIn({ cardCode: normalised_code(cardCode), pin })}
          />
        </Popup>
      )}
    </div>
  );
}

function PinForm({ error, busy, onSubmit }: { error: string; busy: boolean; onSubmit: (pin: string) => void }) {
  const translate = useTranslate();
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
  }, []);
  return (
    <>
      <ErrorLine message={error} />
      <form
        className="attendance-pin-form"
        onSubmit={(event) => {
          event.preventDefault();
          // A form inside the dialog is drawn elsewhere; its submit must not reach the card form.
          event.stopPropagation();
          const value = new FormData(event.currentTarget).get('pin');
          onSubmit(typeof value === 'string' ? value : '');
        }}
      >
        <fieldset>
          <label className="field">
            <span className="field-caption">{translate('Six-digit PIN')}</span>
            <input
              ref={field}
              type="password"
              name="pin"
              inputMode="numeric"
              pattern="[0-9]{6}"
              maxLength={6}
              required
              autoComplete="off"
            />
          </label>
          <button type="submit" className="primary" disabled={busy}>
            {translate('Record attendance')}
          </button>
        </fieldset>
      </form>
    </>
  );
}
