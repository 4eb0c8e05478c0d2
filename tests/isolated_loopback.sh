#!/bin/sh
# Runs one test program in a network namespace of its own with its loopback up, when this user can
# make one (root): test programs that run side by side (ctest -j, or two checkouts at once) then
# never meet on a loopback port such as discovery's 3705. Otherwise runs the program as it is.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
