#!/usr/bin/env bash
# Discovery at scale over real sockets: `nimbora-cli discover --json` against N simulated cameras
# in the sandbox (scripts/sandbox, private network namespaces), RUNS times. Reports per run the
# cameras found, the wall time from the first probe to the last answer, the CLI's CPU time (user +
# system) and peak memory, then the medians. Needs root and gcc.
#
#   bench/discovery_cli_run.sh [--cameras N] [--runs R] [--cli PATH]     (default 1000 cameras, 5 runs)
set -eo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

if [[ ${1:-} == --inside ]]; then
    cli=$2 runs=$3 lib=$4
    found=() last=() cpu=() memory=()
    for run in $(seq "$runs"); do
        out=$(mktemp)
        report=$(LD_PRELOAD=$lib /usr/bin/time -f 'TIME: %U %S %M' "$cli" discover --json 2>&1 >"$out" || true)
        n=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$out" 2>/dev/null || echo 0)
        rm -f "$out"
        l=$(sed -n 's/^DATAGRAMS: .*last +\([0-9.-]*\) s.*/\1/p' <<<"$report")
        d=$(sed -n 's/^DATAGRAMS: \([0-9]*\) received.*/\1/p' <<<"$report")
        read -r user system kib < <(sed -n 's/^TIME: //p' <<<"$report")
        [[ -n $l && -n $kib ]] || { echo "run $run gave no measurement:"; echo "$report" | tail -5; continue; }
        c=$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.2f", u + s}')
        m=$(awk -v k="$kib" 'BEGIN {printf "%.1f", k / 1024}')
        echo "run $run: $n cameras found ($d answers received); last answer +$l s after the first probe; CPU $c s; peak memory $m MB"
        found+=("$n") last+=("$l") cpu+=("$c") memory+=("$m")
    done
    [[ ${#found[@]} -gt 0 ]] || exit 1
    echo "median of ${#found[@]}: $(median "${found[@]}") cameras found; last answer +$(median "${last[@]}") s; CPU $(median "${cpu[@]}") s; peak memory $(median "${memory[@]}") MB"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

cameras=1000 runs=5 cli=
while [[ $# -gt 0 ]]; do
    case $1 in
    --cameras) cameras=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    *) echo "usage: $0 [--cameras N] [--runs R] [--cli PATH]" >&2; exit 2 ;;
    esac
done
[[ -n $cli ]] || cli=$(ls -t "$here"/build/*/src/nimbora-cli 2>/dev/null | head -1)
[[ -x $cli ]] || { echo "no nimbora-cli built" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -shared -fPIC -o "$work/datagrams.so" "$here/bench/datagram_times.c" -ldl
echo "discover: $cli against $cameras simulated cameras, $runs runs"
"$here/scripts/sandbox" --quiet --no-cloud --cameras "$cameras" --simulator-arg --parts=ws-discovery -- \
    "$0" --inside "$cli" "$runs" "$work/datagrams.so"
