import type { ReactNode, Ref } from 'react';
import { useTranslate } from '../i18n';

export interface ColumnHeadingsProps {
  /** The English headings, in column order. */
  columns: readonly string[];
  /** Set where the cells name their columns for a screen reader that does not guess it. */
  scope?: 'col';
}

/** A table's heading row, each column named in the page's language. */
export function ColumnHeadings({ columns, scope }: ColumnHeadingsProps) {
  const translate = useTranslate();
  return (
    <thead>
      <tr>
        {columns.map((column) => (
          <th key={column} scope={scope}>
            {translate(column)}
          </th>
        ))}
      </tr>
    </thead>
  );
}

export interface ScrollTableProps extends ColumnHeadingsProps {
  /** Classes beside `record-table`, naming the list for its own styles. */
  className?: string;
  /** Lets the keyboard reach the frame, for tables wide enough to scroll sideways. */
  focusable?: boolean;
  tableRef?: Ref<HTMLTableElement>;
  /** The body's rows. */
  children: ReactNode;
}

/** A record table in a frame that scrolls it sideways when it is wider than its panel. */
export function ScrollTable({ columns, scope, className, focusable = false, tableRef, children }: ScrollTableProps) {
  return (
    <div className="table-scroll" tabIndex={focusable ? 0 : undefined}>
      <table className={className === undefined ? 'record-table' : `record-table ${className}`} ref={tableRef}>
        <ColumnHeadings columns={columns} scope={scope} />
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}
