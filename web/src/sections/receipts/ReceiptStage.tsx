// A receipt drawn to scale in the room there is: the paper and a 32 px margin fitted into the
// width, never larger than the maximum zoom. Printing draws it at full size (the print rules).
import { useEffect, useState } from 'react';
import { ReceiptDocument, type ReceiptDocumentProps } from './ReceiptDocument';
import { PX_PER_MM, paper_format, stage_zoom } from './receiptModel';

export interface ReceiptStageProps extends ReceiptDocumentProps {
  maxZoom: number;
  /** Told the drawn receipt's height in CSS pixels at full size, again whenever it changes. */
  onHeight?: (heightPx: number) => void;
}

/**
 * Follows an element's inner width or layout height. Zero until it has been laid out, and
 * zero again for a new element until that one has been measured.
 */
function useSize(element: HTMLElement | null, side: 'width' | 'height'): number {
  const [measured, setMeasured] = useState<{ element: HTMLElement | null; size: number }>({ element: null, size: 0 });
  useEffect(() => {
    if (element === null) return undefined;
    const measure = () =>
      setMeasured({ element, size: side === 'width' ? element.clientWidth : element.offsetHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [element, side]);
  return measured.element === element ? measured.size : 0;
}

export function ReceiptStage({ maxZoom, onHeight, ...document }: ReceiptStageProps) {
  const [stage, setStage] = useState<HTMLDivElement | null>(null);
  const [drawn, setDrawn] = useState<HTMLElement | null>(null);
  const available = useSize(stage, 'width');
  // The receipt's own layout height: a transform does not change it.
  const height = useSize(drawn, 'height');
  useEffect(() => {
    if (height > 0) onHeight?.(height);
  }, [height, onHeight]);

  const paperPx = paper_format(document.paper).widthMm * PX_PER_MM;
  const zoom = stage_zoom(available, document.paper, maxZoom);
  return (
    <div ref={setStage} className="receipt-stage" data-paper={document.paper}>
      <div className="receipt-frame" style={{ width: paperPx * zoom, height: height > 0 ? height * zoom : undefined }}>
        <div className="receipt-scale" style={{ width: paperPx, transform: `scale(${zoom})` }}>
          <ReceiptDocument ref={setDrawn} {...document} />
        </div>
      </div>
    </div>
  );
}
