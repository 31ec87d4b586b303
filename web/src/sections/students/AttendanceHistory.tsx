import { useEffect, useState } from 'react';
import { call, while_current } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import type { Row } from '../../page/types';
import { format_short_time, institute_zone, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { ErrorLine, RecordOptions } from '../../ui/forms';
import { Pagination } from '../../ui/Pagination';
import { DatePicker } from '../../ui/pickers';
import { LIST_PAGE_SIZES, store_page_size, stored_page_size } from '../../ui/paging';
import { ColumnHeadings } from '../../ui/tables';
import { text_of } from './studentLogic';

const SIZE_KEY = 'student-attendance';

interface AttendancePage {
  items: Row[];
  total: number;
  page: number;
}

/** One student's check-ins, newest first, filtered by class and dates and paged by the native side. */
export function AttendanceHistory({ studentId, classes }: { studentId: string; classes: readonly Row[] }) {
  const translate = useTranslate();
  const format = useFormat();
  const [classId, setClassId] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(() => stored_page_size(SIZE_KEY, LIST_PAGE_SIZES));
  const [reply, setReply] = useState<AttendancePage>({ items: [], total: 0, page: 1 });
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');

  useEffect(() => {
    setLoading(true);
    return while_current(
      call<AttendancePage>('studentAttendancePage', {
        studentId,
        classId,
        ...(from === '' ? {} : { from }),
        ...(to === '' ? {} : { to }),
        page,
        pageSize,
      }),
      (answer) => {
        setReply(answer);
        if (answer.page !== page) setPage(answer.page);
        setError('');
        setLoading(false);
      },
      (failure) => {
        setError(failure_text(failure));
        setLoading(false);
      },
    );
  }, [studentId, classId, from, to, page, pageSize]);

  const zone = institute_zone({ timeZone: format.context.timeZone });
  const filter = <T,>(set: (value: T) => void) => (value: T) => {
    set(value);
    setPage(1);
  };

  return (
    <div className="attendance-history">
      <div className="attendance-filters">
        <label className="field">
          <span className="field-caption">{translate('Class')}</span>
          <select value={classId} onChange={(event) => filter(setClassId)(event.target.value)}>
            <option value="">{translate('All')}</option>
            <RecordOptions records={classes} />
          </select>
        </label>
        <DatePicker label="From" value={from} optional onChange={filter(setFrom)} />
        <DatePicker label="To" value={to} optional onChange={filter(setTo)} />
      </div>
      {loading ? (
        <p className="loading-line">{translate('Loading…')}</p>
      ) : (
        <>
          <table className="record-table">
            <ColumnHeadings columns={['Class', 'Date', 'Check-in time']} />
            <tbody>
              {reply.items.map((row) => (
                <tr key={text_of(row.id)}>
                  <td>{text_of(row.class_name)}</td>
                  <td>{format.format_date(text_of(row.session_date))}</td>
                  <td>{format_short_time(text_of(row.checked_in_at), zone, format.locale)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {reply.items.length === 0 && <p className="empty-line">{translate('No records available.')}</p>}
        </>
      )}
      <ErrorLine message={error} />
      <Pagination
        page={page}
        size={pageSize}
        total={reply.total}
        sizes={LIST_PAGE_SIZES}
        onPage={setPage}
        onSize={(size) => {
          store_page_size(SIZE_KEY, size);
          setPageSize(size);
          setPage(1);
        }}
      />
    </div>
  );
}
