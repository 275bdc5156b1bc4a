/*
 * Cuts the steady clock's millisecond count to its low 32 bits, so 4294967301 ms reads as 5.
 */
#include "platform/TickCount.h"

#include <chrono>

namespace tavrin {

std::uint32_t GetTickCount() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
}

} // namespace tavrin
