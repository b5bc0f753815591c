#!/usr/bin/env bash
# The sample room's frame time, headless at the player's default 1024x768:
# the wall time of frames 60 to 600, taken as the difference between a run
# of 600 frames and a run of 60 (start-up and the first frames cancel out).
# Two builds run in turns, ROUNDS times, and the medians are printed; each
# build's last 600-frame run keeps its screenshots (every 100th frame) in
# OUT/<name>/ so that the pixels can be compared.
#
#   bench/room-frame.sh OUT NAME:PLAYER:BUNDLE [NAME:PLAYER:BUNDLE ...]
#
# Run it under `taskset -c 2-14` like every other measurement.
set -euo pipefail
out=$1
shift
rounds=${ROUNDS:-3}
mkdir -p "$out"

seconds() {
  local player=$1 bundle=$2 frames=$3 shots=$4
  local args=("$bundle" --headless --frames "$frames" --fixed-dt 0.0166667 --no-splash)
  if [ -n "$shots" ]; then
    rm -rf "$shots" && mkdir -p "$shots"
    args+=(--screenshot-every 100 --screenshot-dir "$shots")
  fi
  local start end
  start=$(date +%s.%N)
  "$player" "${args[@]}" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

declare -A samples
for ((r = 0; r < rounds; ++r)); do
  for spec in "$@"; do
    IFS=: read -r name player bundle <<<"$spec"
    short=$(seconds "$player" "$bundle" 60 "")
    long=$(seconds "$player" "$bundle" 600 "$out/$name")
    ms=$(echo "($long - $short) * 1000 / 540" | bc -l)
    samples[$name]="${samples[$name]:-} $ms"
    printf 'round %d %-10s %.2f ms a frame\n' "$r" "$name" "$ms"
  done
done
for spec in "$@"; do
  IFS=: read -r name _ _ <<<"$spec"
  median=$(printf '%s\n' ${samples[$name]} | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  printf '%-10s median %.2f ms a frame (%d rounds)\n' "$name" "$median" "$rounds"
done
