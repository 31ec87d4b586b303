// The first-run guide: one step per sidebar section, a card beside the highlighted button.
// Whether it was finished or skipped is remembered per installation on this computer.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslate } from '../../i18n';
import { device_storage, read_stored, write_stored } from '../../i18n/storage';
import { useModalStack } from '../../ui/modal';
import { usePage } from '../../page/pageContext';
import { guide_steps, place_card, type Box } from './guideLogic';
import './guide.css';

export const GUIDE_PREFIX = 'institute.guide.v1.';
export const REPLAY_GUIDE_EVENT = 'institute-replay-guide';

function guide_stored(installationId: string): string | null {
  return read_stored(device_storage(), GUIDE_PREFIX + installationId);
}

export function WorkspaceGuide({ installationId }: { installationId: string }) {
  const { isOwner } = usePage();
  const [step, setStep] = useState<number | null>(() => (guide_stored(installationId) === null ? 0 : null));

  useEffect(() => {
    setStep(guide_stored(installationId) === null ? 0 : null);
  }, [installationId]);

  useEffect(() => {
    const replay = () => setStep(0);
    window.addEventListener(REPLAY_GUIDE_EVENT, replay);
    return () => window.removeEventListener(REPLAY_GUIDE_EVENT, replay);
  }, []);

  const close = useCallback(
    (outcome: 'completed' | 'skipped') => {
      write_stored(device_storage(), GUIDE_PREFIX + installationId, outcome);
      setStep(null);
    },
    [installationId],
  );

  const steps = guide_steps(isOwner);
  if (step === null) return null;
  return <GuideDialog step={Math.min(step, steps.length - 1)} setStep={setStep} close={close} owner={isOwner} />;
}

interface GuideDialogProps {
  step: number;
  owner: boolean;
  setStep: (step: number) => void;
  close: (outcome: 'completed' | 'skipped') => void;
}

function sidebar_button(section: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.sidebar [data-page="${section}"]`);
}

function GuideDialog({ step, owner, setStep, close }: GuideDialogProps) {
  const translate = useTranslate();
  const stack = useModalStack();
  const dialog = useRef<HTMLDialogElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const steps = guide_steps(owner);
  const current = steps[step];
  const last = step === steps.length - 1;
  const closeNow = useRef(close);
  closeNow.current = close;

  useLayoutEffect(() => {
    const element = dialog.current;
    if (element === null) return undefined;
    const opener = document.activeElement;
    const cancel = (event: Event) => {
      if (event.target !== element) return;
      event.preventDefault();
      closeNow.current('skipped');
    };
    element.addEventListener('cancel', cancel);
    stack.push(element);
    return () => {
      element.removeEventListener('cancel', cancel);
      stack.remove(element);
      // The focus goes back to what opened the guide; a guide that opened by itself (or whose
      // opener went with a change of section) leaves it on the section now shown.
      const back =
        opener instanceof HTMLElement && opener !== document.body && opener.isConnected
          ? opener
          : document.querySelector<HTMLElement>('.sidebar [data-page].active');
      back?.focus({ preventScroll: true });
    };
  }, [stack]);

  // Lays the target over the step's sidebar button and the card beside it, in the dialog's
  // own pixels so the device text size is respected.
  useLayoutEffect(() => {
    const element = dialog.current;
    const cardElement = card.current;
    const target = sidebar_button(current.section);
    if (element === null || cardElement === null || target === null) return undefined;
    target.scrollIntoView({ block: 'nearest' });
    const place = () => {
      const outer = element.getBoundingClientRect();
      const scale = element.clientWidth > 0 ? outer.width / element.clientWidth : 1;
      const rect = target.getBoundingClientRect();
      const box: Box = {
        x: (rect.left - outer.left) / scale,
        y: (rect.top - outer.top) / scale,
        w: rect.width / scale,
        h: rect.height / scale,
      };
      const spot = place_card(box, { w: cardElement.offsetWidth, h: cardElement.offsetHeight }, { w: element.clientWidth, h: element.clientHeight });
      const values: Record<string, number> = {
        '--guide-x': box.x,
        '--guide-y': box.y,
        '--guide-w': box.w,
        '--guide-h': box.h,
        '--guide-cx': spot.x,
        '--guide-cy': spot.y,
      };
      for (const [name, value] of Object.entries(values)) element.style.setProperty(name, `${Math.round(value)}px`);
    };
    place();
    const observer = new ResizeObserver(place);
    observer.observe(element);
    observer.observe(cardElement);
    observer.observe(target);
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    return () => {
      observer.disconnect();
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
    };
  }, [current.section, step]);

  const next = () => {
    sidebar_button(current.section)?.click();
    if (last) close('completed');
    else setStep(step + 1);
  };

  const headingId = 'workspace-guide-title';
  return (
    <dialog ref={dialog} className="workspace-guide" aria-labelledby={headingId}>
      <button type="button" className="guide-target" aria-label={translate(current.title)} onClick={next} />
      <div className="guide-card" ref={card}>
        <p className="eyebrow">{translate('Getting started')}</p>
        <h2 id={headingId}>{translate(current.title)}</h2>
        <p>{translate(current.text)}</p>
        <p className="guide-count">{`${translate('Step')} ${step + 1} / ${steps.length}`}</p>
        <div className="guide-dots" aria-hidden="true">
          {steps.map((item, index) => (
            <span key={item.section} className={index === step ? 'guide-dot current' : 'guide-dot'} />
          ))}
        </div>
        <div className="guide-actions">
          <button type="button" className="text-button" onClick={() => close('skipped')}>
            {translate('Skip guide')}
          </button>
          <button type="button" className="secondary" disabled={step === 0} onClick={() => setStep(step - 1)}>
            {translate('Back')}
          </button>
          <button type="button" className="primary" onClick={next}>
            {translate(last ? 'Finish' : 'Next')}
          </button>
        </div>
      </div>
    </dialog>
  );
}
