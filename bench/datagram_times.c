// Preloaded into nimbora-cli by discovery_cli_run.sh: records when the first datagram to port 3702
// (the first WS-Discovery probe) was sent and when the last datagram arrived, and prints both at
// exit as "DATAGRAMS: N received; last +S s after the first probe".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
static double probe_at = -1, last_at = -1;
static long received;

static int to_probe_port(const struct sockaddr *a) {
    if (!a)
        return 0;
    if (a->sa_family == AF_INET)
        return ntohs(((const struct sockaddr_in *)a)->sin_port) == 3702;
    if (a->sa_family == AF_INET6)
        return ntohs(((const struct sockaddr_in6 *)a)->sin6_port) == 3702;
    return 0;
}

ssize_t sendmsg(int fd, const struct msghdr *m, int flags) {
    static ssize_t (*real)(int, const struct msghdr *, int);
    if (!real)
        real = dlsym(RTLD_NEXT, "sendmsg");
    if (probe_at < 0 && m && to_probe_port(m->msg_name))
        probe_at = now();
    return real(fd, m, flags);
}
ssize_t recvmsg(int fd, struct msghdr *m, int flags) {
    static ssize_t (*real)(int, struct msghdr *, int);
    if (!real)
        real = dlsym(RTLD_NEXT, "recvmsg");
    ssize_t r = real(fd, m, flags);
    if (r > 0 && probe_at >= 0 && m && m->msg_name &&
        ((struct sockaddr *)m->msg_name)->sa_family != AF_UNIX) {
        received++;
        last_at = now();
    }
    return r;
}
__attribute__((destructor)) static void report(void) {
    if (probe_at < 0) {
        fprintf(stderr, "DATAGRAMS: no probe sent\n");
        return;
    }
    fprintf(stderr, "DATAGRAMS: %ld received; last +%.3f s after the first probe\n", received,
            last_at >= 0 ? last_at - probe_at : -1.0);
}
