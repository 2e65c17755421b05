#!/usr/bin/env bash
# Seeds for fuzz_dbf from the public dBase samples (../shared/testdata/dbf-public or $KAVIM_DBF_SAMPLES).
set -euo pipefail
out="${1:?usage: make-corpus.sh OUTPUT_DIR}"
src="${KAVIM_DBF_SAMPLES:-$(dirname "$0")/../../shared/testdata/dbf-public}"
mkdir -p "$out"
if [ ! -d "$src" ]; then echo "no samples at $src: starting from an empty corpus"; exit 0; fi
for f in "$src"/*.dbf; do
  [ -f "$f" ] || continue
  b=$(basename "$f" .dbf)
  size=$(stat -c %s "$f")
  if [ "$size" -le 65000 ]; then
    { printf '\x00'; cat "$f"; } > "$out/t-$b"
    for m in "$src/$b".fpt "$src/$b".FPT "$src/$b".dbt; do
      if [ -f "$m" ] && [ $((size + $(stat -c %s "$m"))) -le 65000 ]; then
        kind='\x01'; case "$m" in *.dbt) kind='\x05';; esac
        { printf "$kind"; printf "\\x$(printf %02x $((size >> 8)))\\x$(printf %02x $((size & 255)))"; cat "$f" "$m"; } > "$out/m-$b"
      fi
    done
  fi
done
for f in "$src"/*.cdx "$src"/*.CDX; do
  [ -f "$f" ] || continue
  { printf '\x02'; cat "$f"; } > "$out/x-$(basename "$f")"
done
echo "corpus: $(ls "$out" | wc -l) files in $out"
