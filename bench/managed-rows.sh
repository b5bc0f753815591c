#!/usr/bin/env bash
# The managed layer's and the threaded hand-offs' benchmarks, each beside its
# baseline, from two bench builds run in turns (bench/compare.py), pinned:
#
#     bench/managed-rows.sh BEFORE_BUILD AFTER_BUILD [group ...]
#
# Groups: ui, canvas, game, script, objects, threads (default: all).
# ROWS_CPUS picks the cores (default 9-14), ROWS_ROUNDS the rounds (3). The
# machine's load average is printed before each benchmark program, since a
# shared machine's load moves the threaded figures most. With ROWS_LOCK set
# to a lock file, each program takes it (flock) for its own rounds and lets
# it go before the next, so others sharing the timing cores get turns.
set -euo pipefail
before=${1:?before build folder}
after=${2:?after build folder}
shift 2
groups=${*:-ui canvas game script objects threads}
cpus=${ROWS_CPUS:-9-14}
rounds=${ROWS_ROUNDS:-3}
here=$(cd "$(dirname "$0")" && pwd)
# The player's folders lie in a home of this run's own, never the user's.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache

row() {
  local program=$1 filter=$2
  local b a
  b=$(find "$before/bench" -type f -name "$program" | head -n 1)
  a=$(find "$after/bench" -type f -name "$program" | head -n 1)
  if [ -z "$b" ] || [ -z "$a" ]; then
    echo "== $program: not built in both builds"
    return
  fi
  local lock=()
  [ -n "${ROWS_LOCK:-}" ] && lock=(flock "$ROWS_LOCK")
  "${lock[@]}" sh -c 'echo "== $1 (load $(cut -d" " -f1-3 /proc/loadavg), cores $2, $(date -u +%H:%M) UTC)"
    taskset -c "$2" "$3" "$4" "$5" --rounds "$6" --filter "$7"' row "$program" "$cpus" "$here/compare.py" "$b" "$a" "$rounds" "$filter"
}

for group in $groups; do
  case $group in
    ui)
      row bench_uilibrary 'BM_(LayoutRebuild|PointerDispatch)(Plain)?$' ;;
    canvas)
      row bench_canvasbatch 'BM_(CanvasBatchBuild|PlainGeometryLoop|PlainBatchBuildLoop)'
      row bench_textmesh 'BM_(TextMeshGeneration|FreeTypeBaseline|PlainLayoutBaseline)' ;;
    game)
      row bench_game_mixing 'BM_(PaletteGridBuild|BaselinePixelMemcpy|BaselinePaletteCut|SplatPool|BaselinePlainMarksStep|BaselinePlainRecordsStep|BaselineMesh)'
      row bench_game_toyroom 'BM_(VacuumSuctionPass|PlainDistanceAndAngleBaseline|NativeQueriesAndPullBaseline|NativeRequiredWorkBaseline|RebuildClusterAndMass|OneClusterSetUp|VectorBreadthFirstBaseline|PlainRecordsRebuildBaseline|PlainRecordsOneClusterSetUp)'
      row bench_game_first_rooms 'BM_CollectionRecords'
      row bench_game_patterns '.'
      row bench_game_paths 'BM_(SplineGetPoint|BaselineCubicBezier|GetNearestParameter16|BaselineNearestEvaluations|PathRangeTrigger20|BaselineTriggerSearches)(World)?$|BM_PlainRecords(PathPoint|Nearest16)$'
      row bench_game_root '.' ;;
    script)
      row bench_monobehaviour 'BM_(ScriptBehaviourUpdate|VirtualCallLoopRealCalls)$'
      row bench_scripting_invoke '.' ;;
    objects)
      row bench_game_object_churn '.'
      row bench_allocator 'MixedSmallSizes' ;;
    threads)
      row bench_jobs 'BM_(EmptyJobs_Velmo/0|EmptyJobs_TBB|IdleSecond)'
      row bench_game_framework 'BM_(WorkerPoolRoundTrip|BackgroundJobHandOff|ThreadRoundTripBaseline|SaveAndLoad|(Written)?Lz4WriteReadWithReplace)'
      row bench_animator 'BM_AnimatorFrame'
      row bench_audio 'BM_(KitMix64Voices|PlainMix64Voices)'
      row bench_dynamics '(Engine|Direct)_Simulate'
      row bench_animation '.' ;;
    *) echo "unknown group $group" >&2; exit 2 ;;
  esac
done
