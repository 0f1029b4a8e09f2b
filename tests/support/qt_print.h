#pragma once
// Qt strings in GoogleTest's assertion messages as their text, not as bytes.

#include <ostream>

#include <QString>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
