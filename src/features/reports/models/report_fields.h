#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The readers of report documents: absent or null keys give none; a present value of another
// kind than the key's throws ReportReadError (the whole document is then unreadable).
namespace report_fields {

bool isAbsent(const QVariant &value);
bool isNumber(const QVariant &value);
bool isMap(const QVariant &value);
bool isList(const QVariant &value);

std::optional<QString> text(const QVariantMap &map, const QString &key);
std::optional<double> number(const QVariantMap &map, const QString &key);
// A number truncated to an integer.
std::optional<int> integer(const QVariantMap &map, const QString &key);
std::optional<QDateTime> timestamp(const QVariantMap &map, const QString &key);
// A list of texts, each element turned into its text.
std::optional<QStringList> texts(const QVariantMap &map, const QString &key);
// Any value turned into its text (absent: empty).
QString asText(const QVariant &value);

} // namespace report_fields
