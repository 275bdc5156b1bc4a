#pragma once

#include <cstdint>

namespace tavrin {

// Milliseconds of a steady clock, wrapping at 2^32 like a system tick counter.
std::uint32_t GetTickCount();

// Elapsed milliseconds between two readings, correct across one wrap.
inline std::uint32_t TickDiff(std::uint32_t start, std::uint32_t end) {
    return end - start;
}

} // namespace tavrin
