/*
 * Wraps write operations in QVariants, and parses, compares and prints field paths. A FieldValue
 * travels among ordinary field data under its own meta type, by which from() tells it from plain
 * data. A FieldPath holds raw keys: back-ticks and escapes belong to the text form only, and
 * fromDotted() reads back what toString() writes for a valid path.
 */
#include "cloud/field_value.h"

#include "cloud/cloud_error.h"

namespace cloud {

QVariant FieldValue::serverTimestamp()
{
    return QVariant::fromValue(FieldValue(Kind::ServerTimestamp, {}));
}

QVariant FieldValue::arrayUnion(QVariantList elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayUnion, std::move(elements)));
}

QVariant FieldValue::arrayRemove(QVariantList elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayRemove, std::move(elements)));
}

QVariant FieldValue::deleteField()
{
    return QVariant::fromValue(FieldValue(Kind::Delete, {}));
}

// Matches the exact meta type, without conversion. The result points into `value` itself, so it
// must not be used after that QVariant changes or goes away.
const FieldValue *FieldValue::from(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<FieldValue>())
        return nullptr;
    return static_cast<const FieldValue *>(value.constData());
}

FieldPath::FieldPath(QStringList segments) : m_segments(std::move(segments)) {}

FieldPath::FieldPath(std::initializer_list<QString> segments) : m_segments(segments) {}

FieldPath FieldPath::fromDotted(const QString &text)
{
    const auto fail = [&text](const QString &why) {
        return Error(QStringLiteral("invalid-argument"),
                     QStringLiteral("Invalid field path \"%1\": %2.").arg(text, why));
    };
    if (text.isEmpty())
        throw fail(QStringLiteral("it is empty"));
    QStringList segments;
    QString current;
    bool quoted = false;
    // Tells a quoted empty segment from nothing between two dots. The quoted one passes the loop
    // and is refused by checkValid() at the end.
    bool segmentWasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, so a quoted key can hold
            // a back-tick. As the last character it is taken as text, and the open quote then
            // fails after the loop.
            if (c == u'\\' && i + 1 < text.size()) {
                current += text.at(++i);
            } else if (c == u'`') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'`') {
            quoted = true;
            segmentWasQuoted = true;
        } else if (c == u'.') {
            if (current.isEmpty() && !segmentWasQuoted)
                throw fail(QStringLiteral("it has an empty segment"));
            segments << current;
            current.clear();
            segmentWasQuoted = false;
        } else {
            current += c;
        }
    }
    if (quoted)
        throw fail(QStringLiteral("a back-tick is not closed"));
    if (current.isEmpty() && !segmentWasQuoted)
        throw fail(QStringLiteral("it has an empty segment"));
    segments << current;
    FieldPath path(segments);
    path.checkValid();
    return path;
}

FieldPath FieldPath::child(const QString &segment) const
{
    return FieldPath(m_segments + QStringList{segment});
}

// The parent of a one-segment path is the empty path, which checkValid() refuses.
FieldPath FieldPath::parent() const
{
    return FieldPath(m_segments.mid(0, m_segments.size() - 1));
}

// Compares whole segments, so {a} is a prefix of {a, b} but not of {ab}.
bool FieldPath::isPrefixOf(const FieldPath &other) const
{
    if (m_segments.size() > other.m_segments.size())
        return false;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i) != other.m_segments.at(i))
            return false;
    }
    return true;
}

QString FieldPath::toString() const
{
    QStringList parts;
    for (const QString &segment : m_segments) {
        // Simple means ASCII letters, digits and underscores, not starting with a digit: a_1 stays
        // bare, 1a is quoted.
        bool simple = !segment.isEmpty() && !segment.front().isDigit();
        for (const QChar c : segment) {
            if (!(c.isLetterOrNumber() || c == u'_') || c.unicode() > 127)
                simple = false;
        }
        if (simple) {
            parts << segment;
        } else {
            QString escaped = segment;
            // Backslashes are doubled first; the other way round, the ones added before back-ticks
            // would be doubled too.
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
            parts << (u'`' + escaped + u'`');
        }
    }
    return parts.join(u'.');
}

void FieldPath::checkValid() const
{
    if (m_segments.isEmpty())
        throw Error(QStringLiteral("invalid-argument"), QStringLiteral("A field path must not be empty."));
    for (const QString &segment : m_segments) {
        if (segment.isEmpty())
            throw Error(QStringLiteral("invalid-argument"),
                        QStringLiteral("The field path %1 has an empty segment.").arg(toString()));
    }
}

QDebug operator<<(QDebug debug, const FieldPath &path)
{
    // Restores the caller's stream settings, which nospace() changes.
    QDebugStateSaver saver(debug);
    debug.nospace() << "cloud::FieldPath(" << path.segments() << ')';
    return debug;
}

} // namespace cloud
