#pragma once
// Fixed file version of Windows PE files (the VS_FIXEDFILEINFO of the RT_VERSION resource),
// read with our own bounds-checked parser. Any other file, or a damaged PE, has none.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavrin {

// The four 16-bit parts: high and low word of dwFileVersionMS, then of dwFileVersionLS.
using TFileVersion = std::array<std::uint16_t, 4>;

// Reads exactly `length` bytes at `offset` into `dest`; false when they are not all there.
using TReadAt = std::function<bool(std::uint64_t offset, void* dest, std::size_t length)>;

// Parses a PE image of `imageSize` bytes through `readAt`. Never reads outside [0, imageSize),
// never loops without bound, never allocates more than a small fixed amount.
std::optional<TFileVersion> ParsePeFileVersion(const TReadAt& readAt, std::uint64_t imageSize);

// Same over an in-memory image (used by tests and the fuzzer).
std::optional<TFileVersion> ParsePeFileVersion(const void* data, std::size_t size);

// Opens the file at `path` (a list path, see PathCodec.h) without blocking and parses it when it is
// a regular file. FIFOs, devices, folders and unreadable files give nothing.
std::optional<TFileVersion> ReadFileVersion(const QString& path);

// Same for a regular file already open for reading, of `size` bytes.
std::optional<TFileVersion> ReadFileVersion(int fd, std::uint64_t size);

} // namespace tavrin
