#!/usr/bin/env bash
# The discovery scale run: the program with N simulated cameras in the sandbox (offscreen), one
# scan. Reports how many cameras the Local tab lists when its window ends, the program's CPU time
# during the scan and the longest stall of its user-interface thread. Needs root, gcc and gdb.
#
#   bench/discovery_scale_run.sh [--cameras N] [--program PATH]     (default 500 cameras)
set -eo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cameras=500
program=
while [[ $# -gt 0 ]]; do
    case $1 in
    --cameras) cameras=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    *) echo "usage: $0 [--cameras N] [--program PATH]" >&2; exit 2 ;;
    esac
done
if [[ -z $program ]]; then
    program=$(ls -t "$here"/build/*/src/nimbora-assistant 2>/dev/null | head -1)
fi
[[ -x $program ]] || { echo "no nimbora-assistant built" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -shared -fPIC -o "$work/stalls.so" "$here/bench/event_loop_stalls.c" -ldl

# 1. Listed cameras and CPU time of the scan, read at the end of the scan window by the debugger.
cat >"$work/scan.py" <<'PY'
import gdb, os, time
mark = {}
def cpu(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
class Start(gdb.Breakpoint):
    def stop(self):
        mark["cpu"] = cpu(gdb.selected_inferior().pid); mark["t"] = time.time()
        return False
class End(gdb.Breakpoint):
    def stop(self):
        listed = int(gdb.parse_and_eval("this->_devices.d.size"))
        print(f"SCAN: listed {listed} cameras; program CPU during the scan "
              f"{cpu(gdb.selected_inferior().pid) - mark['cpu']:.2f} s; window {time.time() - mark['t']:.2f} s")
        return True
Start("LocalDevicesContentState::refresh")
End("LocalDevicesContentState::_endRefreshing")
PY
sandbox=("$here/scripts/sandbox" --quiet --cameras "$cameras" --simulator-arg --parts=ws-discovery --)
scan=$("${sandbox[@]}" env QT_QPA_PLATFORM=offscreen gdb -q -batch -x "$work/scan.py" -ex run \
    -ex kill "$program" 2>&1 || true)
grep '^SCAN:' <<<"$scan" || echo "SCAN: no result" >&2

# 2. Event-loop stalls, without a debugger attached.
stalls=$("${sandbox[@]}" env QT_QPA_PLATFORM=offscreen LD_PRELOAD="$work/stalls.so" \
    timeout -s INT 9 "$program" 2>&1 || true)
grep '^STALLS:' <<<"$stalls" || echo "STALLS: no result" >&2
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
