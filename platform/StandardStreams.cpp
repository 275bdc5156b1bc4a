/*
 * Fills closed standard descriptors with /dev/null and remembers whether descriptor 0 was among
 * them.
 */
#include "platform/StandardStreams.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

namespace {

std::atomic<bool> InputClosed{false};

// Only EBADF means closed; any other failure counts as open.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (IsOpen(fd))
            continue;
        // Noted before the open, after which descriptor 0 no longer looks closed.
        if (fd == 0)
            InputClosed.store(true);
        // The lowest free descriptor is the one that is closed.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool StandardInputWasClosed() {
    return InputClosed.load();
}

} // namespace tavrin
