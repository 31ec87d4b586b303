// The frame handed over to the check-in: the camera picture's light as a grey PNG, stored without
// compression. The readers need the light only, and a frame stored this way has one size for its
// pixels whatever it shows: a noisy or detailed picture that a compressed colour PNG cannot pack
// small (a 1,280 × 960 camera frame ran past the check-in's 4,000,000 Base64 characters) stays
// at width × height bytes and a few more, so the largest frame the page hands over (1,280 × 1,280)
// is about 2.2 million characters. The core reads these very levels, so both readers see one
// picture.

/**
 * The light of each pixel of RGBA pixels (as a canvas gives them), weighed as the library's canvas
 * source weighs them; transparent pixels as white, as a printed card would be.
 */
export function frame_levels(rgba: Uint8ClampedArray, width: number, height: number): Uint8ClampedArray {
  const levels = new Uint8ClampedArray(width * height);
  for (let i = 0, j = 0; j < levels.length; i += 4, j += 1) {
    levels[j] = rgba[i + 3] === 0 ? 0xff : (306 * rgba[i] + 601 * rgba[i + 1] + 117 * rgba[i + 2] + 0x200) >> 10;
  }
  return levels;
}

const CRC_TABLE = Uint32Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i += 1) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** The most bytes one stored deflate block holds. */
const STORED_BLOCK = 0xffff;

/** The rows (each led by filter byte 0) as a zlib stream of stored deflate blocks. */
function stored_zlib(raw: Uint8Array): Uint8Array {
  const blocks = Math.max(1, Math.ceil(raw.length / STORED_BLOCK));
  const out = new Uint8Array(2 + blocks * 5 + raw.length + 4);
  out[0] = 0x78;
  out[1] = 0x01;
  let at = 2;
  for (let block = 0; block < blocks; block += 1) {
    const from = block * STORED_BLOCK;
    const length = Math.min(STORED_BLOCK, raw.length - from);
    out[at] = block === blocks - 1 ? 1 : 0;
    out[at + 1] = length & 0xff;
    out[at + 2] = length >>> 8;
    out[at + 3] = ~length & 0xff;
    out[at + 4] = (~length >>> 8) & 0xff;
    out.set(raw.subarray(from, from + length), at + 5);
    at += 5 + length;
  }
  // Adler-32 of the rows, summed in runs short enough that the sums never overflow.
  let a = 1;
  let b = 0;
  for (let i = 0; i < raw.length; ) {
    const end = Math.min(raw.length, i + 5552);
    for (; i < end; i += 1) {
      a += raw[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  new DataView(out.buffer).setUint32(at, ((b << 16) | a) >>> 0);
  return out;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i += 1) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

/** An 8-bit grey PNG of LEVELS (one byte a pixel, row by row). */
export function grey_png(levels: ArrayLike<number>, width: number, height: number): Uint8Array {
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header[8] = 8; // bits a sample
  header[9] = 0; // grey
  const raw = new Uint8Array(height * (width + 1));
  for (let y = 0; y < height; y += 1) {
    const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; x += 1) row[x] = levels[y * width + x];
  }
  const parts = [
    Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a),
    chunk('IHDR', header),
    chunk('IDAT', stored_zlib(raw)),
    chunk('IEND', new Uint8Array(0)),
  ];
  const png = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    png.set(part, at);
    at += part.length;
  }
  return png;
}

/** BYTES as standard Base64 with padding. */
export function base64_of(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let i = 0; i < bytes.length; i += 0x8000) {
    pieces.push(String.fromCharCode(...bytes.subarray(i, i + 0x8000)));
  }
  return btoa(pieces.join(''));
}

/** The frame handed over for RGBA pixels of a camera picture: its grey PNG in Base64. */
export function frame_png_base64(rgba: Uint8ClampedArray, width: number, height: number): string {
  return base64_of(grey_png(frame_levels(rgba, width, height), width, height));
}
