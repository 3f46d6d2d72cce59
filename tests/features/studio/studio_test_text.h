#pragma once

#include <QString>

// The studio tests' short spelling of a UTF-8 literal as a QString.
inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}
