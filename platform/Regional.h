#pragma once
// The three separators that the report's numbers and times use. They follow the report's language
// (set with it), never the desktop's regional settings alone: a report is in one language whole.

#include <QChar>

namespace tavrin {

struct TRegionalSeparators {
    QChar Thousand = u',';
    QChar Decimal = u'.';
    QChar Time = u':';
};

// The separators in use: a comma, a full stop and a colon until the language sets its own.
const TRegionalSeparators& RegionalSeparators();

// Replaces the separators for the rest of the process (the language's; tests of other locales).
// Not while a report is being written.
void SetRegionalSeparators(const TRegionalSeparators& separators);

} // namespace tavrin
