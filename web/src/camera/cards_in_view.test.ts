// Several cards in view, as a queue at the door holds them out: the page reads the card nearest
// the frame's middle, whichever its library finds first, and the core's reader reads the same one
// in the same frames (tests/academic/camera_frames_test.cpp holds it to these answers), so the
// frame handed over checks in the student whose card the page saw.
import { describe, expect, it } from 'vitest';
import { read_made_frame } from './made_frames';

const [A, B, C] = ['6A2F9E006E14641358334566', '752303459B02B6790DEA099D', '574E28BCF093947ACE68BF0A'];

describe('the camera reader with several cards in view', () => {
  it.each([
    ['cards-qr-two-off-centre.png', B],
    ['cards-qr-two-centred.png', B],
    ['cards-qr-three.png', B],
    ['cards-qr-three-turned-15.png', B],
    // The nearest is the smallest in view.
    ['cards-qr-three-smaller-in-middle.png', B],
    // Turned, the small one's corners are seen only aslant.
    ['cards-qr-one-larger-turned-20.png', B.toLowerCase()],
    // As near as each other: the larger, then the smaller text.
    ['cards-qr-two-as-near-larger.png', B],
    ['cards-qr-two-as-near.png', C],
    // Its neighbour's card twice, one copy at each side.
    ['cards-qr-same-twice.png', A],
    ['cards-code128-two-stacked.png', B],
    ['cards-code128-three.png', B],
    ['cards-mixed.png', B],
    // Barcodes turned: the plain search reads neither, and the code the looks read first stands,
    // on both sides.
    ['cards-code128-two-stacked-turned-8.png', A],
    // One barcode card held a little turned either way, as a student holds it out.
    ['cards-code128-one.png', B],
    ['cards-code128-one-turned5.png', B],
    ['cards-code128-one-turned-5.png', B],
    ['cards-code128-one-turned10.png', B],
    ['cards-code128-one-turned-10.png', B],
    ['cards-code128-one-turned12.png', B],
    ['cards-code128-one-turned-12.png', B],
    ['cards-code128-one-turned15.png', B],
    ['cards-code128-one-turned-15.png', B],
    ['cards-code128-one-turned20.png', B],
    ['cards-code128-one-turned-20.png', B],
    ['cards-code128-one-turned30.png', B],
    ['cards-code128-one-turned-30.png', B],
  ])('reads %s as the card nearest the middle', (name, text) => {
    expect(read_made_frame(name)).toBe(text);
  });
});
