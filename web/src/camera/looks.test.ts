// The page reader's list of looks against the readers' table ("looks" in data/camera_reader.json),
// which the core's frame reader is held to as well: a look added, dropped or moved on one side
// only would let the page send a frame the check-in then refuses.
import { describe, expect, it } from 'vitest';
import table from '../../../data/camera_reader.json';
import { FRAME_LOOKS } from './reader';

describe('the looks at a frame', () => {
  it('are the readers\' table\'s, each once, in its order', () => {
    const listed = table.looks.map((look) => look.name);
    expect(new Set(listed).size).toBe(listed.length);
    for (const look of table.looks) expect(look.gate).not.toBe('');
    expect(FRAME_LOOKS).toEqual(listed);
  });
});
