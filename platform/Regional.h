#pragma once
// The three separators of the user's regional settings that the report uses, read once.

#include <QChar>

namespace tavrin {

struct TRegionalSeparators {
    QChar Thousand = u',';
    QChar Decimal = u'.';
    QChar Time = u':';
};

// The separators of the system locale, read on first use and constant afterwards.
const TRegionalSeparators& RegionalSeparators();

// Replaces the separators for the rest of the process (tests of other locales).
void SetRegionalSeparators(const TRegionalSeparators& separators);

} // namespace tavrin
