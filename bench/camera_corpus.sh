#!/usr/bin/env bash
# Makes a corpus of camera frames from public photographs of QR codes and Code 128 barcodes, for
# bench/camera_readers_agree.mjs: each photograph as the page would take it from a camera (its
# longer side at most 1,280 px), turned 15°, −20° and 45°, and tipped away at its top and at its
# left (one side drawn 70% as long), on a grey desk. The frames are colour PNGs; the comparison
# makes each the grey PNG the page hands over.
#
#   bench/camera_corpus.sh OUT ZXING_GIT ZXING_CPP_GIT JSQR_GIT [BOOFCV_GIT]
#
# The three are git directories of https://github.com/zxing/zxing, https://github.com/zxing-cpp/zxing-cpp
# and https://github.com/cozmo/jsQR; their QR Code and Code 128 photographs are read at HEAD (jsQR's
# are the street and desk photographs of its end-to-end tests, a few of them of screens). A
# photograph in both ZXing collections (the same folder and name) is taken from ZXing's only. Made
# frames of several cards' codes in view at once join them (bench/camera_corpus_cards.cjs).
#
# BOOFCV_GIT, if given, is a git directory of https://github.com/rizwankce/RustQR, whose
# benches/images/boofcv/ holds BoofCV's QR code benchmark photographs (Peter Abeles, boofcv.org;
# read at commit 824739f41e84dca72cd9b7eda10f75d6d814783e, a repository under MIT/Apache 2.0 that
# names BoofCV as their source and states no other terms). Taken are the kinds the camera meets at
# a door that the other collections hold few of: codes on screens (moiré), under glare and bright
# spots, curved, damaged, large and dense, several in view. Their .txt files hold the codes'
# corners, not their texts, so these frames count only where the readers differ.
set -euo pipefail
out=$1 zxing=$2 zxing_cpp=$3 jsqr=$4 boofcv=${5:-}
mkdir -p "$out/frames" "$out/sources"
desk='#7d838a'

# sources COLLECTION GIT PREFIX FOLDER...: copies each picture and its expected text out of GIT.
sources() {
  local collection=$1 git=$2 prefix=$3
  shift 3
  for folder in "$@"; do
    git -C "$git" ls-tree --name-only HEAD "$prefix/$folder/" | while read -r path; do
      local name=${path##*/}
      case $name in *.png|*.jpg|*.jpeg|*.gif|*.webp) ;; *) continue ;; esac
      local stem=${name%.*}
      # The same photograph in the other collection (re-encoded) is not taken twice.
      if [[ $collection == zxing-cpp ]] && ls "$out/sources/zxing-$folder-$stem".* >/dev/null 2>&1; then continue; fi
      local id="$collection-$folder-${stem//#/i}"
      git -C "$git" show "HEAD:$path" > "$out/sources/$id.${name##*.}"
      git -C "$git" show "HEAD:$prefix/$folder/$stem.txt" > "$out/sources/$id.txt" 2>/dev/null || rm -f "$out/sources/$id.txt"
    done
  done
}
folders=(qrcode-1 qrcode-2 qrcode-3 qrcode-4 qrcode-5 qrcode-6 code128-1 code128-2 code128-3)
sources zxing "$zxing" core/src/test/resources/blackbox "${folders[@]}"
sources zxing-cpp "$zxing_cpp" test/samples "${folders[@]}" qrcode-7
git -C "$jsqr" ls-tree -d --name-only HEAD tests/end-to-end/ | while read -r folder; do
  # Its numbered folders hold ZXing's black-box photographs again.
  [[ ${folder##*/} =~ ^[0-9]+$ ]] && continue
  id="jsqr-qrcode-${folder##*/}"
  git -C "$jsqr" show "HEAD:$folder/input.png" > "$out/sources/$id.png"
  git -C "$jsqr" show "HEAD:$folder/output.json" |
    node -e 'const o = JSON.parse(require("fs").readFileSync(0, "utf8")); if (o) process.stdout.write(o.data);' > "$out/sources/$id.txt"
  [[ -s "$out/sources/$id.txt" ]] || rm "$out/sources/$id.txt"
done

if [[ -n $boofcv ]]; then
  for kind in monitor glare bright_spots curved damaged high_version lots; do
    git -C "$boofcv" ls-tree --name-only HEAD "benches/images/boofcv/$kind/" | while read -r path; do
      name=${path##*/}
      case $name in *.jpg|*.png) ;; *) continue ;; esac
      git -C "$boofcv" show "HEAD:$path" > "$out/sources/boofcv-$kind-$name"
    done
  done
fi

# Made frames of several cards in view at once.
node "$(dirname "$0")/camera_corpus_cards.cjs" "$out/sources"

# The looks of one photograph: the frame as taken, turned, tipped away.
make_frames() {
  local picture=$1
  local id=${picture##*/}
  id=${id%.*}
  [[ -e "$out/frames/$id@tipped-left.png" ]] && return
  local flat=(-background white -alpha remove -alpha off -resize '1280x1280>')
  convert "$picture[0]" "${flat[@]}" -strip "PNG24:$out/frames/$id@plain.png"
  for turn in 15 -20 45; do
    convert "$picture[0]" "${flat[@]}" -background "$desk" -rotate "$turn" -resize '1280x1280>' -strip \
      "PNG24:$out/frames/$id@turned$turn.png"
  done
  local size w h
  size=$(identify -format '%w %h' "$out/frames/$id@plain.png")
  read -r w h <<<"$size"
  convert "$out/frames/$id@plain.png" -virtual-pixel background -background "$desk" -distort Perspective \
    "0,0 $((w * 15 / 100)),0  $w,0 $((w * 85 / 100)),0  0,$h 0,$h  $w,$h $w,$h" -strip "PNG24:$out/frames/$id@tipped-top.png"
  convert "$out/frames/$id@plain.png" -virtual-pixel background -background "$desk" -distort Perspective \
    "0,0 0,$((h * 15 / 100))  $w,0 $w,0  0,$h 0,$((h * 85 / 100))  $w,$h $w,$h" -strip "PNG24:$out/frames/$id@tipped-left.png"
}
export -f make_frames
export out desk
find "$out/sources" -type f ! -name '*.txt' -print0 | xargs -0 -P 4 -I{} bash -c 'make_frames "$1"' _ {}
echo "$(find "$out/frames" -name '*.png' | wc -l) frames from $(find "$out/sources" -type f ! -name '*.txt' | wc -l) photographs in $out"
