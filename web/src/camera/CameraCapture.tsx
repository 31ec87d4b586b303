// The camera picture inside a screen, reporting the QR codes and Code 128 barcodes seen in it.
// In read mode each code's text goes to onRead; with onFrame the still picture goes there instead.

export interface CameraCaptureProps {
  /** Receives the text of each code reported (read mode). */
  onRead: (text: string) => void;
  /** When given, each report hands over a PNG frame as Base64 instead of the text. */
  onFrame?: (frame: string) => void;
  /** Run by the "Stop camera" button. */
  onClose: () => void;
}

export function CameraCapture(_props: CameraCaptureProps) {
  return <div className="camera-capture" />;
}
