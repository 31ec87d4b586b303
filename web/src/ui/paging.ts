import { device_storage, read_stored, write_stored, type StorageLike } from '../i18n/storage';

/** Prefix of the device-local keys that remember a list's page size. */
export const PAGE_SIZE_PREFIX = 'institute.pageSize.';

/** The sizes the list pager offers; its default is the first. */
export const LIST_PAGE_SIZES: readonly number[] = [5, 10, 20, 50];

export function page_count(total: number, size: number): number {
  return Math.max(1, Math.ceil(total / size));
}

/** "first–last / total" of the page's rows; an empty list reads "0–0 / 0". */
export function range_text(page: number, size: number, total: number): string {
  const first = total > 0 ? (page - 1) * size + 1 : 0;
  const last = Math.min(page * size, total);
  return `${first}–${last} / ${total}`;
}

/** A typed page number: within 1 and the page count; empty, 0 or not a number gives 1. */
export function typed_page(text: string, pages: number): number {
  const value = Number.parseInt(text, 10);
  if (!Number.isFinite(value) || value === 0) return 1;
  return Math.max(1, Math.min(pages, value));
}

/** The stored size of a list when it is one of the offered sizes, else the first offered. */
export function stored_page_size(key: string, sizes: readonly number[], storage: StorageLike | null = device_storage()): number {
  const stored = read_stored(storage, PAGE_SIZE_PREFIX + key);
  const size = stored === null ? Number.NaN : Number(stored);
  return sizes.includes(size) ? size : sizes[0];
}

export function store_page_size(key: string, size: number, storage: StorageLike | null = device_storage()): void {
  write_stored(storage, PAGE_SIZE_PREFIX + key, String(size));
}

/** One page of a list held in memory; a page beyond the end shows the last page. */
export function page_slice<T>(items: readonly T[], page: number, size: number): { page: number; items: T[] } {
  const shown = Math.min(page, page_count(items.length, size));
  return { page: shown, items: items.slice((shown - 1) * size, shown * size) };
}
