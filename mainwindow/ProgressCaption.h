#pragma once
// The wording of the progress caption: files done over files listed, then, while a run hashes,
// what a user waits for: bytes done of bytes listed, the rate and the time left.

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrin {

class TProgressCaption {
    Q_DECLARE_TR_FUNCTIONS(TProgressCaption)
public:
    // The rate, and from it the time left, is given only after this long: before, it says little.
    static constexpr double EstimateAfterSeconds = 1.0;

    // "done/listed", followed by the byte figures when `bytesListed` > 0 (a run is hashing files
    // of known sizes): bytes done of bytes listed, and once `seconds` since the run's start reach
    // EstimateAfterSeconds with bytes done, the rate over that time and the time left at it. Sizes
    // as the report writes them ("6.25 MB", the regional decimal separator).
    static QString Text(std::int64_t done, std::int64_t listed, std::int64_t bytesDone,
                        std::int64_t bytesListed, double seconds);
    static QString Size(std::int64_t bytes);
    // A duration in whole seconds, rounded up: "0:07", "12:34", "1:02:03".
    static QString Duration(double seconds);
    // The share of the bytes done, 0 to 100 (100 only when all are done), for the taskbar; none
    // when no bytes are listed.
    static std::optional<std::int64_t> ByteShare(std::int64_t bytesDone, std::int64_t bytesListed);
};

} // namespace tavrin
