import { useCallback, useRef, useState } from 'react';
import { call } from '../bridge/call';
import { institute_today } from '../format';
import type { InstituteSettings, Row } from '../page/types';
import { keep_unchanged_rows } from './rows';

/**
 * The record lists the overview and the sections share: students, classes, enrollments, the
 * attendance of the remembered date and the number of check-ins today. SETTINGS_NOW answers the
 * institute settings at the moment of asking; their time zone says which day is today.
 */
export function useWorkspaceLists(settings_now: () => InstituteSettings | null) {
  const [students, setStudents] = useState<Row[]>([]);
  const [classes, setClasses] = useState<Row[]>([]);
  const [enrollments, setEnrollments] = useState<Row[]>([]);
  const [attendanceRows, setAttendanceRows] = useState<Row[]>([]);
  const [checkInsToday, setCheckInsToday] = useState(0);
  // Set when the workspace opens: the first date formatter is costly and the sign-in screen
  // needs none.
  const [rememberedDate, setRememberedDate] = useState('');
  const latestDate = useRef(rememberedDate);
  latestDate.current = rememberedDate;

  const remember_date = useCallback((day: string) => {
    setRememberedDate(day);
    latestDate.current = day;
  }, []);

  // Each reading of the lists is numbered; an answer overtaken by a later reading is dropped.
  const refreshToken = useRef(0);
  // The lists on screen, which the lists read again take their unchanged rows from.
  const shown = useRef({ students, classes, enrollments, attendanceRows });
  shown.current = { students, classes, enrollments, attendanceRows };

  const refresh_workspace_data = useCallback(
    async (date?: string, given?: InstituteSettings | null) => {
      const day = date ?? (latestDate.current || institute_today(null));
      const zoneSettings = given === undefined ? settings_now() : given;
      const token = ++refreshToken.current;
      const [studentRows, classRows, enrollmentRows, attendance] = await Promise.all([
        call<Row[]>('listStudents'),
        call<Row[]>('listClasses'),
        call<Row[]>('listEnrollments'),
        call<Row[]>('attendanceFor', day),
      ]);
      if (token !== refreshToken.current) return;
      const before = shown.current;
      await Promise.all([
        keep_unchanged_rows(before.students, studentRows),
        keep_unchanged_rows(before.classes, classRows),
        keep_unchanged_rows(before.enrollments, enrollmentRows),
        keep_unchanged_rows(before.attendanceRows, attendance),
      ]);
      if (token !== refreshToken.current) return;
      setStudents(studentRows);
      setClasses(classRows);
      setEnrollments(enrollmentRows);
      setAttendanceRows(attendance);
      remember_date(day);
      const today = institute_today(zoneSettings);
      if (day === today) {
        setCheckInsToday(attendance.length);
        return;
      }
      const todays = await call<Row[]>('attendanceFor', today);
      if (token === refreshToken.current) setCheckInsToday(todays.length);
    },
    [settings_now, remember_date],
  );

  return {
    students,
    classes,
    enrollments,
    attendanceRows,
    checkInsToday,
    setCheckInsToday,
    rememberedDate,
    remember_date,
    refresh_workspace_data,
  };
}
