import { useEffect, useState } from 'react';
import { plainCall } from '../bridge/call';
import iconUrl from '../assets/128x128.png';

interface AppInfo {
  development: boolean;
  migrated: boolean;
  version: string;
}

type Stage = 'loading' | 'ready' | 'failed';

export function App() {
  const [stage, setStage] = useState<Stage>('loading');
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [message, setMessage] = useState('');

  useEffect(() => {
    let current = true;
    plainCall<AppInfo>('appInfo')
      .then((reply) => {
        if (!current) return;
        setInfo(reply);
        setStage('ready');
      })
      .catch((failure: unknown) => {
        if (!current) return;
        // With nobody signed in the native side refuses appInfo; that still proves the bridge
        // answered, which is all this screen waits for.
        setMessage(failure instanceof Error ? failure.message : String(failure));
        setStage('failed');
      });
    return () => {
      current = false;
    };
  }, []);

  return (
    <main className="startup-screen" data-stage={stage} aria-busy={stage === 'loading'}>
      <img className="startup-mark" src={iconUrl} width={48} height={48} alt="" />
      <h1>Ulvara Institute</h1>
      <p className="startup-status" role="status">
        {stage === 'loading' ? 'Starting…' : stage === 'ready' ? `Version ${info?.version ?? ''}` : message}
      </p>
    </main>
  );
}
