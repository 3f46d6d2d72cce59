#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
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

// A ranking of `rows` campaigns on two metrics, and a funnel of `steps` steps (each smaller
// than the one before): the long charts an agent may send.
QVariantMap longRanking(int rows);
QVariantMap longFunnel(int steps);
// The payload of a format with its numbers pushed to the largest doubles (±1.7e308, 1e300 days,
// a confidence of −1e300, a funnel step larger than the first).
QVariantMap extreme(const QString &format);

// Whether what is inside `box` (logical) of an image at twice the size was drawn at that size:
// a picture drawn at 1 and scaled up is made of 2×2 blocks of one colour at some alignment,
// while lines and edges drawn at 2 differ inside blocks at every alignment.
bool drawnAtTwice(const QImage &image, const QRectF &box);

} // namespace chart_fixtures
