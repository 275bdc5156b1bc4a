#include "platform/LatencyHint.h"

#include <linux/sched.h>
#include <linux/sched/types.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrin {

bool AskForShortSlices(unsigned microseconds) {
    sched_attr attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, static_cast<unsigned>(sizeof attr), 0U) != 0 ||
        attr.sched_policy != SCHED_NORMAL)
        return false;
    attr.size = sizeof attr;
    // The slice is what the ordinary policy reads from the runtime; the nice value read above is
    // written back as it was. Reset on fork: the threads this one starts keep the default slice.
    attr.sched_runtime = static_cast<__u64>(microseconds) * 1000;
    attr.sched_flags = SCHED_FLAG_RESET_ON_FORK;
    return syscall(SYS_sched_setattr, 0, &attr, 0U) == 0;
}

} // namespace tavrin
