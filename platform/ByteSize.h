#pragma once

#include <QString>

namespace tavrin {

// Compact size text in the Windows style: below 1024 the count, a space and `bytesWord` (the word of
// the report's language); otherwise three significant digits, truncated, with KB, MB, GB, TB, PB
// or EB on base 1024 and the regional decimal separator ("976 KB", "6.25 MB", "15.6 MB", "1.00 GB").
QString StrFormatByteSize(qint64 size, QStringView bytesWord = u"字节");

} // namespace tavrin
