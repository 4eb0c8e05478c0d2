#!/usr/bin/env bash
# What the first use of the registration-file key table costs a process: nimbora-cli decrypts a
# file that is not a container, once with the built-in key table (the table is decoded in full,
# then the input fails at its first layer) and once with a table text that fails at its first layer
# itself (nothing decoded). The runs alternate; medians of wall time and peak resident memory are
# reported, and their difference is the decode with everything it sets up on first use (zlib,
# the cipher library, the JSON parse, the table). Files only, no network.
#
#   bench/key_table_first_use.sh [--runs N] [--cli PATH]
set -eo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

runs=21
cli=$here/build/tests/src/nimbora-cli
while [[ $# -gt 0 ]]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -x $cli ]] || { echo "no nimbora-cli at $cli" >&2; exit 2; }

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'x' >"$work/input.ini"

# One run: "<peak KiB> <wall ms>".
measure() {
    local start end peak
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f '%M' "$@" "$cli" file decrypt "$work/input.ini" \
        -o "$work/out.json" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    peak=$(tail -n1 "$work/time")
    awk -v p="$peak" -v s="$start" -v e="$end" 'BEGIN {printf "%d %.2f\n", p, (e - s) * 1000}'
}

decoded_kib=() decoded_ms=() skipped_kib=() skipped_ms=()
for _ in $(seq "$runs"); do
    read -r kib ms < <(measure env -u NIMBORA_KEY_TABLE)
    decoded_kib+=("$kib") decoded_ms+=("$ms")
    read -r kib ms < <(measure env NIMBORA_KEY_TABLE='not a key table')
    skipped_kib+=("$kib") skipped_ms+=("$ms")
done

dk=$(median "${decoded_kib[@]}") dm=$(median "${decoded_ms[@]}")
sk=$(median "${skipped_kib[@]}") sm=$(median "${skipped_ms[@]}")
echo "key table first use, median of $runs runs of $cli:"
echo "  table decoded:     peak memory $dk KiB, wall $dm ms"
echo "  nothing decoded:   peak memory $sk KiB, wall $sm ms"
awk -v dk="$dk" -v sk="$sk" -v dm="$dm" -v sm="$sm" \
    'BEGIN {printf "  first use costs:  %+d KiB (%+.2f MB), %+.2f ms\n", dk - sk, (dk - sk) / 1024, dm - sm}'
