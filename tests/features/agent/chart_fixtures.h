#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Chart payloads of the agent's fourteen formats, as the hosted agent writes them into a reply
// (each with its id, format, title, notes, table and window). Thumbnail addresses are plain http,
// which the safe fetch refuses without touching the network, so creatives show the hatch.
namespace chart_fixtures {

// The fourteen format ids, in the order the card knows them.
const QStringList &formats();
// The payload of one format ("id" is "v-<format>").
QVariantMap payload(const QString &format);
// All fourteen payloads.
QList<QVariantMap> all();
// A reply text placing the trend and the ranking at their markers; the other charts follow it.
QString replyText();

} // namespace chart_fixtures
