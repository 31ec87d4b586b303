import { useEffect, useState } from 'react';
import { useTranslate } from '../i18n';
import { page_count, range_text, typed_page } from './paging';

export interface PaginationProps {
  page: number;
  size: number;
  total: number;
  sizes: readonly number[];
  onPage: (page: number) => void;
  onSize: (size: number) => void;
}

/** Range, page size, previous/next and a page number field under a list. */
export function Pagination({ page, size, total, sizes, onPage, onSize }: PaginationProps) {
  const translate = useTranslate();
  const pages = page_count(total, size);
  const [typed, setTyped] = useState(String(page));
  useEffect(() => setTyped(String(page)), [page]);
  const commit = (text: string) => {
    const next = typed_page(text, pages);
    setTyped(String(next));
    if (next !== page) onPage(next);
  };
  return (
    <nav className="pagination" aria-label={translate('Pagination')}>
      <span className="pagination-range">{range_text(page, size, total)}</span>
      <label className="pagination-size">
        {translate('Per page')}
        <select value={size} onChange={(event) => onSize(Number(event.target.value))}>
          {sizes.map((option) => (
            <option key={option} value={option}>
              {option}
            </option>
          ))}
        </select>
      </label>
      <button type="button" className="secondary" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        {translate('Previous')}
      </button>
      <label className="pagination-page">
        {translate('Page')}
        <input
          type="number"
          min={1}
          max={pages}
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
          onBlur={(event) => commit(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              commit(event.currentTarget.value);
            }
          }}
        />
      </label>
      <span className="pagination-pages">/ {pages}</span>
      <button type="button" className="secondary" disabled={page >= pages} onClick={() => onPage(page + 1)}>
        {translate('Next')}
      </button>
    </nav>
  );
}
