#!/usr/bin/env bash
# The download of a large log archive over loopback: `nimbora-cli logs` (pack, poll, download,
# write) beside `curl --digest` fetching the same archive, and the download as the dialog makes it
# (bench_logs_download: each piece into an owner-only temporary file, then moved) beside the
# command line's way (each piece written as it arrives). Reports wall time, throughput and peak
# memory of each; then the download alone, each way RUNS times in turn, as medians (the CLI's
# from its own log: from the archive's request to the archive written).
#
#   bench/logs_download_run.sh [--megabytes N] [--runs RUNS] [--build DIR]
#                                                   (default 200 MB, 5 runs, build/tests)
set -eo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
megabytes=200 runs=5 build=$here/build/tests
while [[ $# -gt 0 ]]; do
    case $1 in
    --megabytes) megabytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: $0 [--megabytes N] [--runs RUNS] [--build DIR]" >&2; exit 2 ;;
    esac
done
address=127.0.12.30
work=$(mktemp -d)
simulator=
trap '[[ -n $simulator ]] && kill "$simulator" 2>/dev/null; rm -rf "$work"' EXIT

cat >"$work/cameras.json" <<JSON
{"cameras": [{"address": "$address", "name": "Bench", "model": "NC-100", "serial": "SIMLAPI01",
  "settings": {"lapi": {"logs": {"paddingMB": $megabytes, "packPolls": 0}}}}]}
JSON
"$build/tools/camera_simulator/nimbora-camera-simulator" --config "$work/cameras.json" --parts lapi \
    >"$work/simulator.out" 2>&1 &
simulator=$!
for _ in $(seq 100); do grep -q '^ready' "$work/simulator.out" && break; sleep 0.1; done
grep -q '^ready' "$work/simulator.out" || { echo "the simulator did not start" >&2; exit 1; }

measure() { # label, bytes file, command...
    local label=$1 file=$2; shift 2
    local report
    report=$(/usr/bin/time -f 'TIME: %e %M' "$@" 2>&1 >/dev/null | grep '^TIME: ' | tail -1)
    read -r _ seconds kib <<<"$report"
    local bytes; bytes=$(stat -c %s "$file")
    awk -v l="$label" -v s="$seconds" -v k="$kib" -v b="$bytes" 'BEGIN {
        printf "%-34s %7.2f s  %7.1f MB/s  peak %7.1f MB  (%d bytes)\n", l, s, b / 1048576 / s, k / 1024, b }'
}

echo "archive of about $megabytes MB from $address (loopback), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
# (The whole run includes the simulator packing the archive; the download is the last part.)
measure "nimbora-cli logs (whole run)" "$work/cli.tgz" \
    sh -c "echo admin | '$build/src/nimbora-cli' logs $address -o '$work/cli.tgz' --password-stdin"
url="http://$address/LAPI/V1.0/System/FileDownload/FileStream?FilePath=/mnt/diagnosis/logs_SIMLAPI01.tgz"
measure "curl --digest (download only)" "$work/curl.tgz" \
    curl --silent --fail --digest -u admin:admin -o "$work/curl.tgz" "$url"
cmp "$work/cli.tgz" "$work/curl.tgz" && echo "the two files are the same"
if [[ -x $build/bench/bench_logs_download ]]; then
    export NIMBORA_LOGS_BENCH_ADDRESS=$address NIMBORA_LOGS_BENCH_OUTPUT=$work/bench.tgz
    measure "connector, temporary file (dialog)" "$work/bench.tgz" \
        "$build/bench/bench_logs_download" --benchmark_filter=BM_DownloadDialog
    measure "connector, streamed (command line)" "$work/bench.tgz" \
        "$build/bench/bench_logs_download" --benchmark_filter=BM_DownloadStreamed
fi

# The download alone, in turns so that the machine's load falls on all alike.
seconds_of() { date -d "$1" +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
curl_times=() cli_times=() dialog_times=() streamed_times=()
for _ in $(seq "$runs"); do
    curl_times+=("$( { /usr/bin/time -f '%e' curl --silent --fail --digest -u admin:admin \
        -o "$work/curl.tgz" "$url" 2>&1 >/dev/null; } | tail -1)")
    log=$(echo admin | NIMBORA_CLI_LOG=1 "$build/src/nimbora-cli" logs $address -o "$work/cli.tgz" \
        --password-stdin 2>&1 >/dev/null)
    start=$(grep 'getLogsFilePacked body:' <<<"$log" | tail -1 | awk '{ print $2 " " substr($3, 1, length($3) - 1) }')
    end=$(grep 'The archive is written' <<<"$log" | tail -1 | awk '{ print $2 " " substr($3, 1, length($3) - 1) }')
    cli_times+=("$(awk -v a="$(seconds_of "$start")" -v b="$(seconds_of "$end")" 'BEGIN { printf "%.3f", b - a }')")
    if [[ -x $build/bench/bench_logs_download ]]; then
        for way in Dialog Streamed; do
            ms=$("$build/bench/bench_logs_download" --benchmark_filter="BM_Download$way" \
                --benchmark_format=csv 2>/dev/null | awk -F, '/BM_Download/ { print $3 / 1000 }')
            if [[ $way == Dialog ]]; then dialog_times+=("$ms"); else streamed_times+=("$ms"); fi
        done
    fi
done
bytes=$(stat -c %s "$work/curl.tgz")
report_median() { # label, times...
    local label=$1; shift
    local m; m=$(printf '%s\n' "$@" | median)
    awk -v l="$label" -v s="$m" -v b="$bytes" -v n=$# 'BEGIN {
        printf "%-34s %7.3f s  %7.1f MB/s  (median of %d)\n", l, s, b / 1048576 / s, n }'
}
echo "download alone:"
report_median "curl --digest" "${curl_times[@]}"
report_median "nimbora-cli logs (from its log)" "${cli_times[@]}"
[[ ${#dialog_times[@]} -gt 0 ]] && report_median "connector, temporary file (dialog)" "${dialog_times[@]}"
[[ ${#streamed_times[@]} -gt 0 ]] && report_median "connector, streamed (command line)" "${streamed_times[@]}"
exit 0
