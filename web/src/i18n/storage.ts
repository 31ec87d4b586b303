/** The part of the browser's local storage the page uses; tests hand in their own. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** The device's local storage, or none where the browser refuses it. */
export function device_storage(): StorageLike | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** Reads a device-local value; a storage that cannot be read counts as empty. */
export function read_stored(storage: StorageLike | null, key: string): string | null {
  if (storage === null) return null;
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes a device-local value; a refused write is skipped, as nothing depends on it. */
export function write_stored(storage: StorageLike | null, key: string, value: string): void {
  if (storage === null) return;
  try {
    storage.setItem(key, value);
  } catch {
    // Full or blocked storage: the preference lasts for this page only.
  }
}
