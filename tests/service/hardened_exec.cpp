// Starts a program under those limits of novud's system unit that a process
// can put on itself without systemd: no new privileges (NoNewPrivileges), no
// capabilities at all (CapabilityBoundingSet= empty), and no memory that is
// writable and executable at once (MemoryDenyWriteExecute, through the
// kernel's own switch where it has one). The service's tests run novud under
// it, so that a change needing any of them (a JIT, a setuid helper, a
// privileged call) fails here rather than first under the unit on a site.
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef PR_SET_MDWE
#define PR_SET_MDWE 65
#endif
#ifndef PR_MDWE_REFUSE_EXEC_GAIN
#define PR_MDWE_REFUSE_EXEC_GAIN 1
#endif

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "novu_hardened_exec: %s: %s\n", what, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: novu_hardened_exec PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return Fail("no new privileges");
    }
    // The bounding set first (that needs CAP_SETPCAP, which only a process
    // with capabilities has), then every capability this process holds.
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EPERM) {
            return Fail("dropping the bounding set");
        }
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0) {
        return Fail("dropping the capabilities");
    }
    // Kernels before 6.3 have no such switch; the rest still holds there.
    if (prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0 && errno != EINVAL) {
        return Fail("denying writable and executable memory");
    }
    execv(argv[1], argv + 1);
    return Fail(argv[1]);
}
