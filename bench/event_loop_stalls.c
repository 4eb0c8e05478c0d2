// Preloaded into the program (or the floor program) by discovery_scale_run.sh and
// scan_stalls_run.sh: measures how long the user-interface (main) thread stays away from poll(),
// that is one event-loop iteration, in wall time and in the thread's own CPU time, for the 5
// seconds after the first datagram sent to port 3702 (the first WS-Discovery probe); prints the
// longest when the window has passed or the program is interrupted (SIGINT or SIGTERM), with the
// process's CPU time in the window. A second line gives the longest stall that began 0.5 s or more
// after the probe, which leaves out the window's first frame when it falls inside the scan.
// With STALLS_WINDOW_S=S the window lasts S seconds instead of 5. With STALLS_LIST_MS=N in the
// environment, every stall in the window longer than N ms is printed
// as it ends (start after the probe, wall and main-thread CPU), to see where the time goes.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static double now(clockid_t c) {
    struct timespec t;
    clock_gettime(c, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
static int main_thread(void) {
    return syscall(SYS_gettid) == getpid();
}
static double probe_at = -1, last_wall = -1, last_cpu = -1, max_wall, max_cpu, max_wall_at,
              max_cpu_at, cpu_at_probe = -1, cpu_at_end = -1, max_late_wall, max_late_wall_at;
static const double late = 0.5;
static long iterations;
static int reported;
static void report(void);
static double window = 5.0;
static double list_over = -1;

static void before_poll(void) {
    if (!main_thread())
        return;
    double w = now(CLOCK_MONOTONIC), c = now(CLOCK_THREAD_CPUTIME_ID);
    if (probe_at >= 0 && last_wall >= 0 && last_wall <= probe_at + window) {
        if (w - last_wall > max_wall) {
            max_wall = w - last_wall;
            max_wall_at = last_wall - probe_at;
        }
        if (c - last_cpu > max_cpu) {
            max_cpu = c - last_cpu;
            max_cpu_at = last_wall - probe_at;
        }
        if (list_over >= 0 && w - last_wall > list_over)
            fprintf(stderr,
                    "STALLS: +%.3f s: %.1f ms wall, %.1f ms main-thread CPU (CLOCK_MONOTONIC "
                    "%.6f to %.6f, for perf record -k CLOCK_MONOTONIC)\n",
                    last_wall - probe_at, (w - last_wall) * 1e3, (c - last_cpu) * 1e3, last_wall,
                    w);
        if (last_wall >= probe_at + late && w - last_wall > max_late_wall) {
            max_late_wall = w - last_wall;
            max_late_wall_at = last_wall - probe_at;
        }
        iterations++;
    }
    if (probe_at >= 0 && cpu_at_end < 0 && w > probe_at + window)
        cpu_at_end = now(CLOCK_PROCESS_CPUTIME_ID);
    if (probe_at >= 0 && !reported && w > probe_at + window + 0.2) {
        reported = 1;
        report();
    }
}
static void after_poll(void) {
    if (!main_thread())
        return;
    last_wall = now(CLOCK_MONOTONIC);
    last_cpu = now(CLOCK_THREAD_CPUTIME_ID);
}
int poll(struct pollfd *f, nfds_t n, int t) {
    static int (*real)(struct pollfd *, nfds_t, int);
    if (!real)
        real = dlsym(RTLD_NEXT, "poll");
    before_poll();
    int r = real(f, n, t);
    after_poll();
    return r;
}
int ppoll(struct pollfd *f, nfds_t n, const struct timespec *t, const sigset_t *s) {
    static int (*real)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);
    if (!real)
        real = dlsym(RTLD_NEXT, "ppoll");
    before_poll();
    int r = real(f, n, t, s);
    after_poll();
    return r;
}
ssize_t sendmsg(int fd, const struct msghdr *m, int flags) {
    static ssize_t (*real)(int, const struct msghdr *, int);
    if (!real)
        real = dlsym(RTLD_NEXT, "sendmsg");
    if (probe_at < 0 && m && m->msg_name &&
        ((struct sockaddr_in *)m->msg_name)->sin_family == AF_INET &&
        ntohs(((struct sockaddr_in *)m->msg_name)->sin_port) == 3702) {
        probe_at = now(CLOCK_MONOTONIC);
        cpu_at_probe = now(CLOCK_PROCESS_CPUTIME_ID);
    }
    return real(fd, m, flags);
}
static void report(void) {
    if (probe_at < 0) {
        fprintf(stderr, "STALLS: no probe sent\n");
        return;
    }
    fprintf(stderr,
            "STALLS: %ld event-loop iterations in %.1f s after the first probe; longest away from "
            "poll: "
            "%.1f ms wall (at +%.3f s), %.1f ms main-thread CPU (at +%.3f s); process CPU in the "
            "window %.3f s\n",
            iterations, window, max_wall * 1e3, max_wall_at, max_cpu * 1e3, max_cpu_at,
            cpu_at_end >= 0 ? cpu_at_end - cpu_at_probe : -1.0);
    fprintf(stderr,
            "STALLS: from %.1f s after the first probe: longest %.1f ms wall (at +%.3f s)\n", late,
            max_late_wall * 1e3, max_late_wall_at);
}

static void on_signal(int sig) {
    (void)sig;
    if (!reported) {
        reported = 1;
        report();
    }
    _exit(0);
}
__attribute__((constructor)) static void install(void) {
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    const char *seconds = getenv("STALLS_WINDOW_S");
    if (seconds && atof(seconds) > 0)
        window = atof(seconds);
    const char *over = getenv("STALLS_LIST_MS");
    if (over && *over)
        list_over = atof(over) / 1e3;
}
