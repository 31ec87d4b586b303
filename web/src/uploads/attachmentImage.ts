import { useEffect, useState } from 'react';
import { call, while_current } from '../bridge/call';

interface AttachmentReply {
  mime: string;
  data: string;
}

/**
 * The image source of a stored attachment (its thumbnail unless asked otherwise), or the
 * empty text while it loads, when it fails and when there is no id. An answer for an id that
 * has changed since is dropped.
 */
export function useAttachmentImage(id: string | null | undefined, thumbnail = true): string {
  const [source, setSource] = useState('');
  useEffect(() => {
    setSource('');
    if (typeof id !== 'string' || id === '') return undefined;
    return while_current(
      call<AttachmentReply>('getAttachment', { id, thumbnail }),
      (reply) => {
        if (reply !== null && typeof reply === 'object') setSource(`data:${reply.mime};base64,${reply.data}`);
      },
      () => {
        // The avatar falls back to its initials or icon.
      },
    );
  }, [id, thumbnail]);
  return source;
}
