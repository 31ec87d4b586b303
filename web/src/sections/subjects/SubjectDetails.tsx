// The details of one subject: its classes with their instructors and each class's roster.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { error_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { CloseButton, RecordDialog } from '../../ui/dialogs';
import { useListPager } from '../records/directory';
import { Property } from './fields';

interface DetailsReply {
  classes: Row[];
  students: Row[];
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function Contact({ email, phone }: { email: unknown; phone: unknown }) {
  return (
    <>
      {text(email) !== '' && <span className="contact-line">{text(email)}</span>}
      {text(phone) !== '' && (
        <span className="contact-line" dir="ltr">
          {text(phone)}
        </span>
      )}
    </>
  );
}

function Roster({ classId, students }: { classId: string; students: Row[] }) {
  const translate = useTranslate();
  const pager = useListPager(students, 'subject-roster', classId);
  return (
    <details className="subject-roster">
      <summary>
        {translate('Enrolled students')} ({students.length})
      </summary>
      {students.length === 0 ? (
        <p className="empty-line">{translate('No records available.')}</p>
      ) : (
        <ul className="roster-list">
          {pager.items.map((student) => (
            <li key={`${classId}-${String(student.id)}`}>
              <strong>{text(student.name)}</strong>
              <Contact email={student.email} phone={student.phone} />
            </li>
          ))}
        </ul>
      )}
      {students.length > pager.pageSize && pager.bar}
    </details>
  );
}

export function SubjectDetails({ subject, onClose }: { subject: Row; onClose: () => void }) {
  const translate = useTranslate();
  const [reply, setReply] = useState<DetailsReply | null>(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(true);
  const open = useRef(true);
  const name = text(subject.name);

  const load = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      const answer = await call<DetailsReply>('subjectDetails', { id: subject.id });
      if (!open.current) return;
      setReply(answer);
    } catch (failure) {
      if (!open.current) return;
      setError(error_text(failure, translate));
    } finally {
      if (open.current) setLoading(false);
    }
  }, [subject.id, translate]);

  useEffect(() => {
    open.current = true;
    void load();
    return () => {
      open.current = false;
    };
  }, [load]);

  const classes = reply?.classes ?? [];
  const students = reply?.students ?? [];

  return (
    <RecordDialog title={name} className="subject-details" onClose={onClose}>
      <div className="table-heading">
        <h3>{name}</h3>
        <CloseButton onClick={onClose} />
      </div>
      {text(subject.description) !== '' && <p className="record-description">{text(subject.description)}</p>}
      {loading ? (
        <p className="loading-line" role="status">
          {translate('Loading…')}
        </p>
      ) : error !== '' ? (
        <div className="notice error" role="alert">
          <span>{error}</span>{' '}
          <button type="button" className="secondary" onClick={() => void load()}>
            {translate('Retry')}
          </button>
        </div>
      ) : (
        <>
          <h4>
            {translate('Classes')} ({classes.length})
          </h4>
          {classes.length === 0 ? (
            <p className="empty-line">{translate('No records available.')}</p>
          ) : (
            classes.map((item) => (
              <section key={String(item.id)} className="subject-class">
                <h5>{text(item.name)}</h5>
                <Property label="Instructor">
                  <strong>{text(item.instructor) || '—'}</strong>
                  <Contact email={item.email} phone={item.phone} />
                </Property>
                <Roster classId={String(item.id)} students={students.filter((s) => s.class_id === item.id)} />
              </section>
            ))
          )}
        </>
      )}
    </RecordDialog>
  );
}
