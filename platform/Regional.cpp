/*
 * Keeps one process-wide set of separators, built on first use; a reference handed out earlier
 * sees later changes.
 */
#include "platform/Regional.h"

namespace tavrin {

namespace {

TRegionalSeparators& Storage() {
    static TRegionalSeparators separators;
    return separators;
}

} // namespace

const TRegionalSeparators& RegionalSeparators() {
    return Storage();
}

void SetRegionalSeparators(const TRegionalSeparators& separators) {
    Storage() = separators;
}

} // namespace tavrin
