#!/usr/bin/env bash
# The download of a large log archive over loopback: `nimbora-cli logs` (pack, poll, download,
# write) beside `curl --digest` fetching the same archive, and the download as the dialog makes it
# (bench_logs_download: the whole archive in memory, then written) beside the command line's way
# (each piece written as it arrives). Reports wall time, throughput and peak memory of each.
#
#   bench/logs_download_run.sh [--megabytes N] [--build DIR]     (default 200 MB, build/tests)
set -eo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
megabytes=200 build=$here/build/tests
while [[ $# -gt 0 ]]; do
    case $1 in
    --megabytes) megabytes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: $0 [--megabytes N] [--build DIR]" >&2; exit 2 ;;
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
    measure "connector, whole body (dialog)" "$work/bench.tgz" \
        "$build/bench/bench_logs_download" --benchmark_filter=BM_DownloadWhole
    measure "connector, streamed (command line)" "$work/bench.tgz" \
        "$build/bench/bench_logs_download" --benchmark_filter=BM_DownloadStreamed
fi
