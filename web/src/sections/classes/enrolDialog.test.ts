import { describe, expect, it } from 'vitest';
import { active_by_name } from './EnrolDialog';

describe('active_by_name', () => {
  it('keeps the active students only, by name ignoring case and accents, whatever order they came in', () => {
    const rows = [
      { id: '1', name: 'chen Wei', active: 1 },
      { id: '2', name: 'Bima Silva', active: 0 },
      { id: '3', name: 'Émile Dias', active: true },
      { id: '4', name: 'Asha Perera', active: 1 },
      { id: '5', name: 'asha Fernando', active: 1 },
      { id: '6', name: 'Dilan Raj', active: false },
      { id: '7', active: 1 },
    ];
    expect(active_by_name(rows).map((row) => row.id)).toEqual(['7', '5', '4', '1', '3']);
  });

  it('leaves the list it was given as it was', () => {
    const rows = [
      { id: '1', name: 'B', active: 1 },
      { id: '2', name: 'A', active: 1 },
    ];
    active_by_name(rows);
    expect(rows.map((row) => row.id)).toEqual(['1', '2']);
  });
});
