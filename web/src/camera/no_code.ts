// What a look that finds no code throws, told in one place from a failure of the library's own.
import { ChecksumException, FormatException, NotFoundException, type Result } from '@zxing/library/esm/index';

/**
 * Whether an attempt's error only means that this picture held no readable code: nothing like a
 * code, or something like one whose check digits or format did not hold (a code half in view, or
 * a pattern in the background).
 */
export function is_no_code(error: unknown): boolean {
  return error instanceof NotFoundException || error instanceof ChecksumException || error instanceof FormatException;
}

/**
 * The code READ finds, or null when it finds none there: the one place a look's miss is told from
 * a failure of the library's own, which is thrown as it is.
 */
export function code_or_null(read: () => Result): Result | null {
  try {
    return read();
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
    return null;
  }
}

/** The code of the first of READS that finds one, in order; NotFoundException when none does. */
export function first_found(reads: (() => Result)[]): Result {
  for (const read of reads) {
    const found = code_or_null(read);
    if (found) return found;
  }
  throw new NotFoundException();
}
