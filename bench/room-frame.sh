#!/usr/bin/env bash
# The sample room's frame time, headless at the player's default 1024x768:
# the wall time of frames 60 to 600, taken as the difference between a run
# of 600 frames and a run of 60 (start-up and the first frames cancel out).
# Two builds run in turns, ROUNDS times, and the medians are printed; each
# build's last 600-frame run keeps its screenshots (every 100th frame) in
# OUT/<name>/ so that the pixels can be compared.
#
#   bench/room-frame.sh OUT NAME:PLAYER:BUNDLE[:window] [NAME:PLAYER:BUNDLE[:window] ...]
#
# A spec ending in ":window" plays in a window on $DISPLAY (an Xvfb of
# one's own: `Xvfb :7 -screen 0 1280x1024x24 &` and DISPLAY=:7), so that the
# windowed and the headless frame are measured in one interleaved run.
#
# Beside the wall time it prints the processor time of the whole process
# (all threads, the rasterizer's among them) per frame, the same difference,
# which a loaded machine disturbs less than the wall time.
#
# Run it under `taskset -c 2-14` like every other measurement.
set -euo pipefail
out=$1
shift
rounds=${ROUNDS:-3}
mkdir -p "$out"
# The player's folders lie in a home of this run's own, never the user's.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache

# Prints "wall cpu" in seconds for one run.
seconds() {
  local player=$1 bundle=$2 frames=$3 shots=$4 mode=$5
  local args=("$bundle" --frames "$frames" --fixed-dt 0.0166667 --no-splash)
  [ "$mode" = window ] || args+=(--headless)
  if [ -n "$shots" ]; then
    rm -rf "$shots" && mkdir -p "$shots"
    args+=(--screenshot-every 100 --screenshot-dir "$shots")
  fi
  local start end times
  times=$(mktemp)
  start=$(date +%s.%N)
  /usr/bin/time -f "%U %S" -o "$times" "$player" "${args[@]}" >/dev/null 2>&1
  end=$(date +%s.%N)
  read -r user sys <"$times"
  rm -f "$times"
  echo "$(echo "$end - $start" | bc -l) $(echo "$user + $sys" | bc -l)"
}

declare -A samples cpus
for ((r = 0; r < rounds; ++r)); do
  for spec in "$@"; do
    IFS=: read -r name player bundle mode <<<"$spec"
    read -r shortWall shortCpu <<<"$(seconds "$player" "$bundle" 60 "" "$mode")"
    read -r longWall longCpu <<<"$(seconds "$player" "$bundle" 600 "$out/$name" "$mode")"
    ms=$(echo "($longWall - $shortWall) * 1000 / 540" | bc -l)
    cpu=$(echo "($longCpu - $shortCpu) * 1000 / 540" | bc -l)
    samples[$name]="${samples[$name]:-} $ms"
    cpus[$name]="${cpus[$name]:-} $cpu"
    printf 'round %d %-10s %.2f ms a frame, %.2f ms of processor time\n' "$r" "$name" "$ms" "$cpu"
  done
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for spec in "$@"; do
  IFS=: read -r name _ _ _ <<<"$spec"
  printf '%-10s median %.2f ms a frame, %.2f ms of processor time (%d rounds)\n' "$name" \
    "$(median ${samples[$name]})" "$(median ${cpus[$name]})" "$rounds"
done
