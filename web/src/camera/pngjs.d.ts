// The PNG codec the QR drawing library writes its pictures with; the reader's tests decode them.
declare module 'pngjs' {
  export const PNG: {
    sync: { read(png: Uint8Array): { width: number; height: number; data: Uint8Array } };
  };
}
