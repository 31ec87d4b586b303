// Made frames for bench/camera_corpus.sh: two or three cards' QR codes in view at once, side by
// side, stacked, of two sizes, on a grey desk (1,280 x 720, as a 16:9 camera gives them). Each card
// is a code the reader alone would read; with several in view the two readers must still read the
// same one.
//
//   node bench/camera_corpus_cards.cjs OUT_DIRECTORY
const path = require('node:path');
const fs = require('node:fs');
const web = path.join(__dirname, '../web/node_modules/');
const QRCode = require(`${web}qrcode`);
const { PNG } = require(`${web}pngjs`);

const WIDTH = 1280;
const HEIGHT = 720;
const CARDS = ['6a2f9e006e14641358334566', '752303459b02b6790dea099d', '574e28bcf093947ace68bf0a'];
// Each layout: the cards' top left corners and their pixels a module.
const LAYOUTS = [
  ['side-by-side', [[100, 200, 6], [700, 200, 6]]],
  ['one-larger', [[80, 150, 8], [800, 300, 4]]],
  ['stacked', [[500, 40, 5], [500, 420, 5]]],
  ['three', [[60, 250, 5], [480, 250, 5], [900, 250, 5]]],
  ['near-centre-small', [[40, 40, 7], [560, 300, 4]]],
];

(async () => {
  const out = process.argv[2];
  for (const [name, cards] of LAYOUTS) {
    const rgba = Buffer.alloc(WIDTH * HEIGHT * 4);
    for (let i = 0; i < WIDTH * HEIGHT; i++) rgba.set([0x7d, 0x83, 0x8a, 0xff], 4 * i);
    for (const [k, [left, top, scale]] of cards.entries()) {
      const card = PNG.sync.read(await QRCode.toBuffer(CARDS[k], { scale, margin: 4 }));
      for (let y = 0; y < card.height && top + y < HEIGHT; y++) {
        for (let x = 0; x < card.width && left + x < WIDTH; x++) {
          card.data.copy(rgba, 4 * ((top + y) * WIDTH + left + x), 4 * (y * card.width + x), 4 * (y * card.width + x + 1));
        }
      }
    }
    const frame = new PNG({ width: WIDTH, height: HEIGHT });
    frame.data = rgba;
    fs.writeFileSync(path.join(out, `made-cards-${name}.png`), PNG.sync.write(frame));
  }
})();
