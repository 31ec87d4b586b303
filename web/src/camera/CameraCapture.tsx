// The camera picture inside a screen, reporting the QR codes and Code 128 barcodes seen in it.
// In read mode each code's text goes to onRead; with onFrame the still picture goes there instead.
import { useEffect, useRef, useState } from 'react';
import { useTranslate } from '../i18n';
import { frame_png_base64 } from './frame_png';
import { should_report, scaled_size, type LastReport } from './reporting';
import './camera.css';

export interface CameraCaptureProps {
  /** Receives the text of each code reported (read mode). */
  onRead: (text: string) => void;
  /** When given, each report hands over a PNG frame as Base64 instead of the text. */
  onFrame?: (frame: string) => void;
  /** Run by the "Stop camera" button. */
  onClose: () => void;
}

/** Milliseconds between decoding attempts. */
export const SCAN_DELAY_MS = 200;

function still_frame(video: HTMLVideoElement): string {
  const { width, height } = scaled_size(video.videoWidth, video.videoHeight);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (context === null) throw new Error('Canvas unavailable.');
  context.drawImage(video, 0, 0, width, height);
  // A grey PNG of the picture's light, which always fits the check-in (see frame_png).
  return frame_png_base64(context.getImageData(0, 0, width, height).data, width, height);
}

function stop_tracks(stream: MediaStream | null) {
  stream?.getTracks().forEach((track) => track.stop());
}

/**
 * One camera session: it starts when the component appears and stops every track when it goes,
 * even when the camera answers only after that.
 */
export function CameraCapture({ onRead, onFrame, onClose }: CameraCaptureProps) {
  const translate = useTranslate();
  const videoRef = useRef<HTMLVideoElement>(null);
  const [error, setError] = useState('');
  // The host may hand over new actions at any time; reports always reach the latest.
  const actions = useRef({ onRead, onFrame, onClose });
  actions.current = { onRead, onFrame, onClose };

  useEffect(() => {
    const video = videoRef.current;
    if (video === null) return undefined;
    const cancel = new AbortController();
    let gone = false;
    let stream: MediaStream | null = null;
    let decoding: { stop(): void } | null = null;
    let halted = false;
    const last: LastReport = { text: '', at: 0 };

    const stopAll = () => {
      halted = true;
      decoding?.stop();
      stop_tracks(stream);
      video.srcObject = null;
      cancel.signal.removeEventListener('abort', stopAll);
    };

    // Until the stream is there an error has nothing to stop.
    let stopFunction: () => void = () => undefined;

    const reportError = (failure: unknown) => {
      if (gone) return;
      setError(String(failure));
      stopFunction();
    };

    const reportText = (text: string) => {
      const { onRead: read, onFrame: frame } = actions.current;
      if (frame !== undefined) {
        let picture: string;
        try {
          picture = still_frame(video);
        } catch (failure) {
          reportError(failure);
          return;
        }
        frame(picture);
      } else {
        read(text);
      }
    };

    (async () => {
      try {
        const scanner = await import('./scanner');
        if (gone) return;
        stream = await navigator.mediaDevices.getUserMedia({ video: { facingMode: 'environment' }, audio: false });
        if (gone) {
          stop_tracks(stream);
          video.srcObject = null;
          return;
        }
        cancel.signal.addEventListener('abort', stopAll);
        stopFunction = stopAll;
        decoding = await scanner.decode_continuously(stream, video, SCAN_DELAY_MS, (found, failure) => {
          if (gone) return;
          if (found !== null) {
            const text = found.trim();
            if (should_report(last, text, Date.now())) reportText(text);
          } else if (failure !== null) {
            reportError(failure);
          }
        });
        // Removed, or failed on the first attempt, while the decoding was starting.
        if (gone || halted) stopAll();
      } catch (failure) {
        stopAll();
        reportError(failure);
      }
    })();

    return () => {
      gone = true;
      cancel.abort();
      // A session still starting is stopped when its stream or decoder arrives.
      stop_tracks(stream);
      decoding?.stop();
    };
  }, []);

  return (
    <div className="camera-capture">
      <video ref={videoRef} muted playsInline aria-label={translate('Camera preview')} />
      {error !== '' && (
        <p className="notice error" role="alert">
          {translate('Camera unavailable. Allow camera access or use a USB scanner or manual entry.')} {error}
        </p>
      )}
      <button type="button" className="secondary" onClick={() => actions.current.onClose()}>
        {translate('Stop camera')}
      </button>
    </div>
  );
}
