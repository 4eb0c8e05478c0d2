#!/usr/bin/env bash
# Registration over real sockets in the sandbox (scripts/sandbox, private network namespaces):
# simulated cameras that redeem their connection information at once (redemption delay 0) at the
# cloud simulator, nimbora-cli signed in through the stand-in browser. Reports
#   1. one `register` from the request to the confirmation: wall time, and the time of each
#      progress line (the command's progress stands in for the dialog's "Next" to its finished
#      step; both run the same workflow and the same 2-s check);
#   2. `register --csv` of N cameras (--jobs J): wall time and CPU time (user + system);
#   3. N single `register` runs one after another (--singles S: S of them, 0 for none): wall time
#      and CPU time summed.
# The N cameras of 2 and of 3 go into two projects of their own, each empty at the start. Real time
# (no time scale). Needs root and python3. Bounded: at most 200 cameras, the whole run at most
# 20 minutes.
#
# With --window, instead of 2 and 3: R rounds (--rounds, default 3), each `register --csv` of the N
# cameras and then the window's "Register selected…" of the same N (bench/batch_window, offscreen,
# event_loop_stalls.c preloaded: the longest time the UI thread stays away from its event loop
# while the rows update), alternated, every agent forgotten (/simulator/forget) before each run and
# each run into an empty project of its own; medians and the window's time over the command's.
#
#   bench/register_run.sh [--cameras N] [--jobs J] [--singles S] [--cli PATH]
#                         [--window [--rounds R] [--batch-window PATH]]
#                                                     (default 100 cameras, 8 jobs, S = N)
set -eo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ ${1:-} == --inside-window ]]; then
    cli=$2 cameras=$3 jobs=$4 rounds=$5 batch_window=$6 stalls_lib=$7
    first=${NIMBORA_SANDBOX_FIRST_CAMERA}
    address() { python3 -c 'import ipaddress,sys; print(ipaddress.IPv4Address(sys.argv[1]) + int(sys.argv[2]))' "$first" "$1"; }
    median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
    now() { date +%s.%N; }
    since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'; }
    # Every agent of the N cameras forgets its registration: the next run finds them new.
    forget() {
        python3 - "$first" "$cameras" <<'PY'
import ipaddress, sys, urllib.request
first, n = ipaddress.IPv4Address(sys.argv[1]), int(sys.argv[2])
for i in range(1, n + 1):
    request = urllib.request.Request("http://%s:60013/simulator/forget" % (first + i), data=b"{}", method="POST")
    urllib.request.urlopen(request, timeout=10).read()
PY
    }
    timeout 60 "$cli" cloud login --timeout 30 >/dev/null
    csv=$(mktemp) out=$(mktemp)
    echo "ip,group,name" >"$csv"
    for i in $(seq 1 "$cameras"); do echo "$(address "$i"),grp-batch,Batch $i" >>"$csv"; done
    c=() w=() s=()
    for round in $(seq 1 "$rounds"); do
        sed -i "s/,grp-[a-z0-9-]*,/,grp-cli-$round,/" "$csv"
        forget
        start=$(now)
        printf 'admin\n' | timeout 600 "$cli" register --csv "$csv" --project "prj-cli-$round" \
            --password-stdin --jobs "$jobs" >"$out" 2>"$out.err" || true
        wall=$(since "$start")
        [[ -s $out ]] || { echo "round $round: register --csv gave no result:"; tail -3 "$out.err"; continue; }
        echo "round $round: register --csv: $(tail -n 1 "$out"); wall $wall s"
        c+=("$wall")
        forget
        report=$(QT_QPA_PLATFORM=offscreen STALLS_WINDOW_S=600 LD_PRELOAD=$stalls_lib timeout -s INT 600 \
            "$batch_window" --cameras "$cameras" --first 1 --project "prj-window-$round" 2>&1 || true)
        line=$(grep '^batch window:' <<<"$report" || true)
        wall=$(sed -n 's/.*wall \([0-9.]*\) s$/\1/p' <<<"$line")
        stall=$(sed -n 's/^STALLS: .*longest away from poll: \([0-9.]*\) ms wall.*/\1/p' <<<"$report")
        [[ -n $wall && -n $stall ]] || { echo "round $round: the window gave no measurement:"; tail -5 <<<"$report"; continue; }
        [[ -n ${STALLS_LIST_MS:-} ]] && grep '^STALL' <<<"$report" | head -20
        echo "round $round: window: ${line#batch window: }; longest UI-thread stall $stall ms"
        w+=("$wall") s+=("$stall")
    done
    [[ ${#c[@]} -gt 0 && ${#w[@]} -gt 0 ]] || exit 1
    mc=$(median "${c[@]}") mw=$(median "${w[@]}") ms=$(median "${s[@]}")
    echo "median of ${#c[@]}: register --csv $mc s; window $mw s (longest stall $ms ms)"
    awk -v a="$mw" -v b="$mc" 'BEGIN {printf "window / register --csv: %.2f\n", a / b}'
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -f "$csv" "$out" "$out.err"
    exit 0
fi

if [[ ${1:-} == --inside ]]; then
    cli=$2 cameras=$3 jobs=$4 singles=$5
    first=${NIMBORA_SANDBOX_FIRST_CAMERA}
    address() { python3 -c 'import ipaddress,sys; print(ipaddress.IPv4Address(sys.argv[1]) + int(sys.argv[2]))' "$first" "$1"; }
    cpu_of() { sed -n 's/^TIME: //p' "$1" | awk '{s += $1 + $2} END {printf "%.2f", s}'; }
    now() { date +%s.%N; }
    since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'; }
    timeout 60 "$cli" cloud login --timeout 30 >/dev/null

    # 1. One registration, with the time of each progress line.
    echo "1. one register (camera $(address 0)):"
    start=$(now)
    printf 'admin\n' | /usr/bin/time -f 'TIME: %U %S' "$cli" register "$(address 0)" --project prj-one \
        --group grp-one --name "Bench single" --password-stdin 2>&1 >/dev/null |
        while IFS= read -r line; do
            [[ $line == TIME:* ]] && continue
            printf '   +%s s  %s\n' "$(since "$start")" "$line"
        done
    echo "   wall $(since "$start") s"

    # 2. The CSV file of N cameras.
    csv=$(mktemp)
    echo "ip,group,name" >"$csv"
    for i in $(seq 1 "$cameras"); do echo "$(address "$i"),grp-batch,Batch $i" >>"$csv"; done
    out=$(mktemp) times=$(mktemp)
    start=$(now)
    printf 'admin\n' | /usr/bin/time -o "$times" -f 'TIME: %U %S' timeout 600 "$cli" register --csv "$csv" \
        --project prj-batch --password-stdin --jobs "$jobs" >"$out" 2>/dev/null || true
    wall=$(since "$start")
    echo "2. register --csv, $cameras cameras, --jobs $jobs: $(tail -n 1 "$out"); wall $wall s; CPU $(cpu_of "$times") s"

    # 3. Single runs, one after another.
    if [[ $singles -eq 0 ]]; then
        echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
        rm -f "$csv" "$out" "$times"
        exit 0
    fi
    : >"$times"
    ok=0
    start=$(now)
    for i in $(seq 1 "$singles"); do
        if printf 'admin\n' | /usr/bin/time -a -o "$times" -f 'TIME: %U %S' timeout 120 "$cli" register \
            "$(address $((cameras + i)))" --project prj-singles --group grp-singles --name "Single $i" \
            --password-stdin >/dev/null 2>&1; then
            ok=$((ok + 1))
        fi
    done
    wall=$(since "$start")
    echo "3. $singles single register runs one after another: $ok registered; wall $wall s; CPU $(cpu_of "$times") s"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -f "$csv" "$out" "$times"
    exit 0
fi

cameras=100 jobs=8 singles= cli= window=0 rounds=3 batch_window=
while [[ $# -gt 0 ]]; do
    case $1 in
    --window) window=1; shift ;;
    --rounds) rounds=$2; shift 2 ;;
    --batch-window) batch_window=$2; shift 2 ;;
    --cameras) cameras=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --singles) singles=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    *) echo "usage: $0 [--cameras N] [--jobs J] [--singles S] [--cli PATH]" >&2; exit 2 ;;
    esac
done
[[ $cameras =~ ^[0-9]+$ && $cameras -ge 1 && $cameras -le 200 ]] || { echo "--cameras: 1 to 200" >&2; exit 2; }
[[ $jobs =~ ^[0-9]+$ && $jobs -ge 1 && $jobs -le 256 ]] || { echo "--jobs: 1 to 256" >&2; exit 2; }
singles=${singles:-$cameras}
[[ $singles =~ ^[0-9]+$ && $singles -le $cameras ]] || { echo "--singles: 0 to N" >&2; exit 2; }
[[ -n $cli ]] || cli=$(ls -t "$here"/build/*/src/nimbora-cli 2>/dev/null | head -1)
[[ -x $cli ]] || { echo "no nimbora-cli built" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 2N + 1 cameras redeeming at once; three empty projects, one group each.
python3 - "$cameras" "$work" <<'EOF'
import ipaddress, json, sys
n, work = int(sys.argv[1]), sys.argv[2]
first = ipaddress.IPv4Address("10.20.1.1")
cameras = [{"address": str(first + i), "name": "Camera %d" % i, "model": "NC-2100",
            "serial": "BENCH%05d" % i, "settings": {"agent": {"redeemDelayMs": 0}}}
           for i in range(2 * n + 1)]
json.dump({"cameras": cameras}, open(work + "/cameras.json", "w"))
names = ["one", "batch", "singles"] + ["%s-%d" % (k, r) for k in ("cli", "window") for r in range(1, 11)]
projects = [{"id": "prj-" + p, "name": p, "camera_groups": [{"id": "grp-" + p, "name": p}],
             "cameras": []} for p in names]
json.dump({"user": {"email": "installer@example.com"}, "expires_in": 3600, "projects": projects},
          open(work + "/cloud.json", "w"))
EOF
echo "register: $cli, $cameras cameras, jobs $jobs (redemption delay 0, real time)"
if [[ $window == 1 ]]; then
    [[ $rounds =~ ^[0-9]+$ && $rounds -ge 1 && $rounds -le 10 ]] || { echo "--rounds: 1 to 10" >&2; exit 2; }
    [[ -n $batch_window ]] || batch_window=$(ls -t "$here"/build/*/bench/batch_window/nimbora-batch-window 2>/dev/null | head -1)
    [[ -x $batch_window ]] || { echo "build nimbora-batch-window first" >&2; exit 2; }
    gcc -O2 -shared -fPIC -o "$work/stalls.so" "$here/bench/event_loop_stalls.c" -ldl
    NIMBORA_TIME_SCALE=1 timeout 1200 "$here/scripts/sandbox" --quiet --camera-config "$work/cameras.json" \
        --cloud-data "$work/cloud.json" -- "$0" --inside-window "$cli" "$cameras" "$jobs" "$rounds" \
        "$batch_window" "$work/stalls.so"
    exit 0
fi
NIMBORA_TIME_SCALE=1 timeout 1200 "$here/scripts/sandbox" --quiet --camera-config "$work/cameras.json" \
    --cloud-data "$work/cloud.json" -- "$0" --inside "$cli" "$cameras" "$jobs" "$singles"
