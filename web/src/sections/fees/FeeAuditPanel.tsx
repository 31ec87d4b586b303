// The fee and fee-rate audit trail of one student, open to every signed-in user on the
// profile page.
import { useEffect, useRef, useState } from 'react';
import { call, while_current } from '../../bridge/call';
import { useSharedLists } from '../../data/sharedLists';
import { StudentPicker } from '../records/StudentPicker';
import { error_text } from '../../bridge/errors';
import type { Row } from '../../page/types';
import { useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { ScrollTable } from '../../ui/tables';
import { useListPager } from '../records/directory';
import './fees.css';

interface AuditRow extends Row {
  id: string;
  created_at: string;
  operator: string | null;
  action: string;
  reason: string | null;
}

export function FeeAuditPanel() {
  const translate = useTranslate();
  const format = useFormat();
  const [students, setStudents] = useState<Row[]>([]);
  const [studentId, setStudentId] = useState('');
  const [rows, setRows] = useState<AuditRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const latest = useRef(0);
  const translateNow = useRef(translate);
  translateNow.current = translate;
  const pager = useListPager(rows, 'fee-audit', studentId);

  // The workspace's shared student list when there is one: the page root has read it already.
  const shared = useSharedLists();
  const sharedNow = useRef(shared);
  sharedNow.current = shared;

  useEffect(
    () =>
      while_current(
        sharedNow.current?.read('students') ?? call<Row[]>('listStudents'),
        setStudents,
        (failure) => setError(error_text(failure, translateNow.current)),
      ),
    [],
  );

  const choose = (id: string) => {
    setStudentId(id);
    setRows([]);
    setError('');
    const ticket = latest.current + 1;
    latest.current = ticket;
    if (id === '') {
      setLoading(false);
      return;
    }
    setLoading(true);
    call<AuditRow[]>('feeAudit', { studentId: id }).then(
      (answer) => {
        if (latest.current !== ticket) return;
        setRows(answer);
        setLoading(false);
      },
      (failure: unknown) => {
        if (latest.current !== ticket) return;
        setError(error_text(failure, translateNow.current));
        setLoading(false);
      },
    );
  };

  useEffect(
    () => () => {
      latest.current += 1;
    },
    [],
  );

  return (
    <section className="panel audit-panel">
      <h2>{translate('Audit history')}</h2>
      <p className="field-note">{translate('Fees & payments')}</p>
      <StudentPicker
        students={students}
        value={studentId}
        emptyLabel="Select student"
        onChange={(student) => choose(student === null ? '' : String(student.id))}
      />
      <ErrorLine message={error} />
      {studentId !== '' &&
        (loading ? (
          <p className="loading-line">{translate('Loading…')}</p>
        ) : rows.length === 0 ? (
          <p className="empty-line">{translate('No records available.')}</p>
        ) : (
          <>
            <ScrollTable className="audit-table" columns={['Date', 'Changed by', 'Actions', 'Reason']}>
              {pager.items.map((row) => (
                <tr key={row.id}>
                  <td>{format.format_date(row.created_at)}</td>
                  <td>{row.operator ?? ''}</td>
                  <td>{translate(row.action)}</td>
                  <td>{row.reason === null || row.reason === '' ? '' : translate(row.reason)}</td>
                </tr>
              ))}
            </ScrollTable>
            {pager.bar}
          </>
        ))}
    </section>
  );
}
