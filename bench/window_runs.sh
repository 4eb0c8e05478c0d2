#!/usr/bin/env bash
# Whole-window measurements of the program beside the floor program (bench/startup_floor), run
# alternately in the same loop under Xvfb inside the sandbox (scripts/sandbox: private network
# namespaces, simulated cameras, private keyring), medians reported. Needs root, Xvfb and gcc.
#
#   bench/window_runs.sh startup [--runs N]               first frame and idle peak memory
#   bench/window_runs.sh stalls --cameras N [--runs N]    longest UI-thread stall of a scan
#   bench/window_runs.sh find --cameras N [--runs N]      longest stall while typing to find
#
# Options: --program PATH, --floor PATH (default: the newest builds), --software
# (QT_QUICK_BACKEND=software), --offscreen (QT_QPA_PLATFORM=offscreen instead of Xvfb).
#
# startup: time from launch to the window's first frame and peak resident memory 3 s later
# (NIMBORA_STARTUP_PROBE, as tools/screenshots/measure_startup), the sandbox holding one camera;
# the floor shows one row too (a second after its first frame), as the program lists that camera.
# stalls: bench/event_loop_stalls.c preloaded; the longest time the UI thread stays away from its
# event loop in the 5 s after the first probe, and counted from 0.5 s after it. The floor sends
# its "probe" at its first frame and shows N rows at once a second later.
# find: the same probe over bench/find_typing (the Local tab holding N cameras, 26 keys typed into
# its find field from 1.2 s on, one every 100 ms); the figure from 0.5 s after the probe is the
# longest keystroke. The floor is as for stalls (N rows shown at once).
set -eo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

if [[ ${1:-} == --inside ]]; then
    shift
    mode=$1 program=$2 floor=$3 runs=$4 cameras=$5 platform=$6 stalls_lib=$7
    if [[ $platform == xcb ]]; then
        displayfile=$(mktemp)
        # An abstract socket only: it exists in this network namespace alone.
        Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -nolisten unix 5>"$displayfile" \
            >/dev/null 2>&1 &
        xvfb=$!
        trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$displayfile"' EXIT
        for _ in $(seq 200); do
            [[ -s $displayfile ]] && break
            sleep 0.05
        done
        export DISPLAY=":$(head -n1 "$displayfile")"
    fi
    export QT_QPA_PLATFORM=$platform
    p_a=() p_b=() f_a=() f_b=()
    for run in $(seq "$runs"); do
        for who in program floor; do
            if [[ $who == program ]]; then command=("$program"); else command=("$floor" --rows "$cameras"); fi
            [[ $who == program && $mode == find ]] && command=("$program" --cameras "$cameras")
            if [[ $mode == startup ]]; then
                report=$( (NIMBORA_STARTUP_PROBE=$(date +%s%N) timeout 30 "${command[@]}" >/dev/null) 2>&1 || true)
                a=$(sed -n 's/^startup: first frame \([0-9.]*\) ms$/\1/p' <<<"$report")
                b=$(sed -n 's/^startup: peak resident memory \([0-9]*\) KiB$/\1/p' <<<"$report")
                b=$(awk -v k="$b" 'BEGIN {printf "%.1f", k / 1024}')
                label="first frame $a ms, peak memory $b MB"
            else
                report=$(LD_PRELOAD=$stalls_lib timeout -s INT 12 "${command[@]}" 2>&1 >/dev/null || true)
                a=$(sed -n 's/^STALLS: .*longest away from poll: \([0-9.]*\) ms wall.*/\1/p' <<<"$report")
                b=$(sed -n 's/^STALLS: from .*longest \([0-9.]*\) ms wall.*/\1/p' <<<"$report")
                label="longest stall from the first probe $a ms, from 0.5 s after it $b ms"
            fi
            [[ -n $a && -n $b ]] || { echo "run $run $who gave no measurement:"; echo "$report" | tail -5; continue; }
            echo "run $run $who: $label"
            if [[ $who == program ]]; then p_a+=("$a") p_b+=("$b"); else f_a+=("$a") f_b+=("$b"); fi
        done
    done
    [[ ${#p_a[@]} -gt 0 && ${#f_a[@]} -gt 0 ]] || exit 1
    pa=$(median "${p_a[@]}") pb=$(median "${p_b[@]}") fa=$(median "${f_a[@]}") fb=$(median "${f_b[@]}")
    if [[ $mode == startup ]]; then
        echo "median of ${#p_a[@]}: program first frame $pa ms, peak memory $pb MB"
        echo "median of ${#f_a[@]}: floor   first frame $fa ms, peak memory $fb MB"
        awk -v a="$pa" -v b="$fa" -v c="$pb" -v d="$fb" \
            'BEGIN {printf "first frame ratio %.2f; memory above the floor %+.1f MB\n", a / b, c - d}'
    else
        echo "median of ${#p_a[@]}: program ($cameras cameras) longest stall from the first probe $pa ms, from 0.5 s after $pb ms"
        echo "median of ${#f_a[@]}: floor   ($cameras rows)    longest stall from the first probe $fa ms, from 0.5 s after $fb ms"
    fi
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

mode=${1:-}
shift || true
[[ $mode == startup || $mode == stalls || $mode == find ]] || { sed -n '2,/^set -eo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
runs=7 cameras= program= floor= platform=xcb software=0
while [[ $# -gt 0 ]]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --cameras) cameras=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --floor) floor=$2; shift 2 ;;
    --software) software=1; shift ;;
    --offscreen) platform=offscreen; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ $mode == find ]]; then
    [[ -n $program ]] || program=$(ls -t "$here"/build/*/bench/find_typing/nimbora-find-typing 2>/dev/null | head -1)
fi
[[ -n $program ]] || program=$(ls -t "$here"/build/*/src/nimbora-assistant 2>/dev/null | head -1)
[[ -n $floor ]] || floor=$(ls -t "$here"/build/*/bench/startup_floor/nimbora-startup-floor 2>/dev/null | head -1)
[[ -x $program && -x $floor ]] || { echo "build nimbora-assistant and nimbora-startup-floor first" >&2; exit 2; }
if [[ $mode == stalls || $mode == find ]]; then
    [[ $cameras =~ ^[0-9]+$ ]] || { echo "stalls needs --cameras N" >&2; exit 2; }
else
    cameras=1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -shared -fPIC -o "$work/stalls.so" "$here/bench/event_loop_stalls.c" -ldl
[[ $software == 1 ]] && export QT_QUICK_BACKEND=software
echo "$mode: program $program, floor $floor, $platform${QT_QUICK_BACKEND:+, QT_QUICK_BACKEND=$QT_QUICK_BACKEND}"
# find hands its cameras to the tab itself: the sandbox holds one.
site_cameras=$cameras
[[ $mode == find ]] && site_cameras=1
"$here/scripts/sandbox" --quiet --cameras "$site_cameras" --simulator-arg --parts=ws-discovery -- \
    "$0" --inside "$mode" "$program" "$floor" "$runs" "$cameras" "$platform" "$work/stalls.so"
