import { useEffect, useState } from 'react';
import { useAttachmentImage } from './attachmentImage';
import './uploads.css';

export type AvatarTone = 'blue' | 'violet' | 'teal' | 'amber' | 'rose';

/** Up to two initials of a name, in upper case. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter((word) => word !== '');
  return words
    .slice(0, 2)
    .map((word) => Array.from(word)[0]?.toLocaleUpperCase() ?? '')
    .join('');
}

/** A person's stored photo (its thumbnail), or the initials of the name when there is none. */
export function PersonAvatar({ name, photoId, tone = 'blue', size = 'small' }: {
  name: string;
  photoId?: string | null;
  tone?: AvatarTone;
  size?: 'small' | 'large';
}) {
  const source = useAttachmentImage(photoId);
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [source]);
  return (
    <span className={`person-avatar tone-${tone} ${size}`} aria-hidden="true">
      {source !== '' && !failed ? <img src={source} alt="" onError={() => setFailed(true)} /> : initials(name) || '?'}
    </span>
  );
}
