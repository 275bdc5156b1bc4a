#include "platform/Regional.h"

#include <QLocale>

namespace tavrin {

namespace {

TRegionalSeparators ReadSystemSeparators() {
    const QLocale locale = QLocale::system();
    TRegionalSeparators s;
    // Only the first character counts; a locale that gives none keeps the default.
    const QString group = locale.groupSeparator();
    if (!group.isEmpty())
        s.Thousand = group.at(0);
    const QString decimal = locale.decimalPoint();
    if (!decimal.isEmpty())
        s.Decimal = decimal.at(0);
    return s;
}

TRegionalSeparators& Storage() {
    static TRegionalSeparators separators = ReadSystemSeparators();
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
