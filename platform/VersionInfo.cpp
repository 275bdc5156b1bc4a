#include "VersionInfo.h"

// Placeholder until the parser lands.
namespace tavrin {
std::optional<TFileVersion> ParsePeFileVersion(const TReadAt&, std::uint64_t) { return std::nullopt; }
std::optional<TFileVersion> ParsePeFileVersion(const void*, std::size_t) { return std::nullopt; }
std::optional<TFileVersion> ReadFileVersion(const QString&) { return std::nullopt; }
} // namespace tavrin
