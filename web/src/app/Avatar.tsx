import { useEffect, useState } from 'react';

/** The user's picture, or the first letter of the name when there is none or it fails to load. */
export function Avatar({ name, picture }: { name: string; picture: string }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [picture]);
  const letter = Array.from(name.trim())[0]?.toLocaleUpperCase() ?? '?';
  return (
    <span className="avatar" aria-hidden="true">
      {picture !== '' && !failed ? <img src={picture} alt="" onError={() => setFailed(true)} /> : letter}
    </span>
  );
}
