import { describe, expect, it } from 'vitest';
import { data_url_payload, photo_member, photo_present, upload_kilobytes, upload_refusal } from './upload';

describe('upload checks before reading', () => {
  it.each([
    [{ type: 'image/png', size: 5_242_880 }, 'photo', null],
    [{ type: 'image/png', size: 5_242_881 }, 'photo', 'Images must be at most 5 MB.'],
    [{ type: 'image/jpeg', size: 1 }, 'photo', null],
    [{ type: 'image/webp', size: 1 }, 'photo', null],
    [{ type: 'image/gif', size: 10 }, 'photo', 'Choose a JPEG, PNG or WebP image.'],
    // The type is judged first, so a huge GIF reads as a wrong type.
    [{ type: 'image/gif', size: 9_999_999 }, 'photo', 'Choose a JPEG, PNG or WebP image.'],
    [{ type: '', size: 10 }, 'photo', 'Choose a JPEG, PNG or WebP image.'],
    [{ type: 'application/pdf', size: 10_485_760 }, 'pdf', null],
    [{ type: 'application/pdf', size: 10_485_761 }, 'pdf', 'PDFs must be at most 10 MB.'],
    [{ type: 'image/png', size: 10 }, 'pdf', 'Choose a PDF document.'],
  ] as const)('%j as %s', (file, kind, expected) => {
    expect(upload_refusal(file, kind)).toBe(expected);
  });
});

describe('photo values', () => {
  it('leave the key out only while unset', () => {
    expect(photo_member(undefined)).toEqual({});
    expect('photo' in photo_member(undefined)).toBe(false);
    expect(photo_member(null)).toEqual({ photo: null });
    expect(photo_member({ name: 'a.png', data: 'QQ==' })).toEqual({ photo: { name: 'a.png', data: 'QQ==' } });
  });

  it.each([
    [undefined, 'stored-id', true],
    [undefined, null, false],
    [undefined, '', false],
    [null, 'stored-id', false],
    [{ name: 'a.png', data: 'QQ==' }, null, true],
  ] as const)('value %j with stored %j shows a photo: %s', (value, stored, expected) => {
    expect(photo_present(value, stored)).toBe(expected);
  });
});

describe('reading helpers', () => {
  it('keeps the text after the first comma of a data URL', () => {
    expect(data_url_payload('data:application/pdf;base64,JVBERi0=')).toBe('JVBERi0=');
    expect(data_url_payload('data:,')).toBe('');
    expect(data_url_payload('nothing')).toBe('');
  });

  it('estimates kilobytes from the Base64 length, rounding up', () => {
    expect(upload_kilobytes('')).toBe(0);
    expect(upload_kilobytes('AAAA')).toBe(1);
    expect(upload_kilobytes('A'.repeat(1364))).toBe(1); // 1,023 bytes
    expect(upload_kilobytes('A'.repeat(1368))).toBe(2); // 1,026 bytes
  });
});
