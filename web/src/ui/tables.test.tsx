import { describe, expect, it } from 'vitest';
import type { ReactNode } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { LanguageProvider } from '../i18n';
import { ta } from '../i18n/ta';
import { CurrencyOptions, RecordOptions, TranslatedOptions } from './forms';
import { ColumnHeadings, ScrollTable } from './tables';

const tamil = (node: ReactNode) => renderToStaticMarkup(<LanguageProvider language="ta">{node}</LanguageProvider>);

describe('record tables', () => {
  it('draw the frame, the list classes and each heading in the page language', () => {
    const html = tamil(
      <ScrollTable className="dues-table" columns={['Student', 'Actions']}>
        <tr>
          <td>Asha</td>
          <td />
        </tr>
      </ScrollTable>,
    );
    expect(html).toBe(
      `<div class="table-scroll"><table class="record-table dues-table"><thead><tr><th>${ta['Student']}</th><th>${ta['Actions']}</th></tr></thead>` +
        '<tbody><tr><td>Asha</td><td></td></tr></tbody></table></div>',
    );
  });

  it('let the keyboard reach a wide frame, keep a plain table plain and name columns by scope where asked', () => {
    expect(renderToStaticMarkup(<ScrollTable focusable columns={['Marks']}>{null}</ScrollTable>)).toBe(
      '<div class="table-scroll" tabindex="0"><table class="record-table"><thead><tr><th>Marks</th></tr></thead><tbody></tbody></table></div>',
    );
    expect(renderToStaticMarkup(<ColumnHeadings scope="col" columns={['Month', 'Amount']} />)).toBe(
      '<thead><tr><th scope="col">Month</th><th scope="col">Amount</th></tr></thead>',
    );
  });
});

describe('select options', () => {
  it('show records by name under their id, fixed choices translated, and currencies after their prompt', () => {
    expect(renderToStaticMarkup(<RecordOptions records={[{ id: 'c1', name: 'Grade 10' }, { id: 'c2' }]} />)).toBe(
      '<option value="c1">Grade 10</option><option value="c2"></option>',
    );
    expect(tamil(<TranslatedOptions values={['Paid']} />)).toBe(`<option value="Paid">${ta['Paid']}</option>`);
    const currencies = renderToStaticMarkup(<CurrencyOptions />);
    expect(currencies.startsWith('<option value="">Choose currency</option><option value="')).toBe(true);
    expect(currencies).toContain('<option value="LKR">LKR</option>');
  });
});
