import { describe, expect, it } from 'vitest';
import { page_count, page_slice, range_text, stored_page_size, typed_page } from './paging';

function storage(values: Record<string, string>) {
  return {
    getItem: (key: string) => values[key] ?? null,
    setItem: (key: string, value: string) => {
      values[key] = value;
    },
  };
}

describe('paging', () => {
  it.each([
    [1, 5, 0, '0–0 / 0'],
    [1, 5, 11, '1–5 / 11'],
    [3, 5, 11, '11–11 / 11'],
    [2, 4, 8, '5–8 / 8'],
  ])('page %i of size %i over %i rows reads %s', (page, size, total, text) => {
    expect(range_text(page, size, total)).toBe(text);
  });

  it('counts at least one page', () => {
    expect([page_count(0, 5), page_count(11, 5), page_count(10, 5)]).toEqual([1, 3, 2]);
  });

  it.each([
    ['', 1],
    ['0', 1],
    ['abc', 1],
    ['-4', 1],
    ['2', 2],
    ['99', 3],
  ])('typed page %j becomes %i of 3', (text, page) => {
    expect(typed_page(text, 3)).toBe(page);
  });

  it('falls back to the first size unless the stored one is offered', () => {
    const store = storage({ 'institute.pageSize.students': '7', 'institute.pageSize.teachers': '4' });
    expect(stored_page_size('students', [5, 10, 20, 50], store)).toBe(5);
    expect(stored_page_size('teachers', [4, 5, 10, 20, 50], store)).toBe(4);
    expect(stored_page_size('classes', [4, 8, 12, 24], store)).toBe(4);
    const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => {} };
    expect(stored_page_size('students', [5, 10], broken)).toBe(5);
  });

  it('moves to the last page when the list shrinks below the current one', () => {
    expect(page_slice([1, 2, 3, 4, 5, 6], 3, 5)).toEqual({ page: 2, items: [6] });
    expect(page_slice([], 2, 5)).toEqual({ page: 1, items: [] });
  });
});
