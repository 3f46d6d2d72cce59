/*
 * Checks, normalises and compares document values held as QVariants, and writes them to and reads
 * them from a tagged binary form. A value going in passes checkDepth() and then normalize(), which
 * leaves only the types that comparing and encoding tell apart. In the binary form a tag byte
 * opens each value, and Reader walks the bytes, either decoding or just skipping them.
 * StoredFields skips through a whole document once when it is made, so its iterators and values
 * can read the same bytes later without failing. A change to the layout has to be made in
 * encode(), in Reader and in the StoredValue accessors together.
 */
#include "cloud/values.h"

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"
#include "cloud/stored_fields.h"
#include "cloud/timestamp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstring>
#include <vector>
#include <limits>

namespace cloud::values {

namespace {

// The order of the names is the sort order between kinds: compare() puts null before false and any
// number before any text. Integers and doubles share Number, so they sort among each other by
// value.
enum class Kind { Null, Bool, Number, Timestamp, String, List, Map };

Kind kindOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: return Kind::Bool;
    case QMetaType::LongLong:
    case QMetaType::Double: return Kind::Number;
    case QMetaType::QString: return Kind::String;
    case QMetaType::QVariantList: return Kind::List;
    case QMetaType::QVariantMap: return Kind::Map;
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<Timestamp>())
        return Kind::Timestamp;
    // Every other type counts as null, even a plain int, which is not a LongLong. Values must
    // therefore have been through normalize() before they are compared or encoded.
    return Kind::Null;
}

Error unsupported(const QString &field, const QString &what)
{
    return Error(QStringLiteral("invalid-argument"),
                 QStringLiteral("Unsupported value for field \"%1\": %2.").arg(field, what));
}

QVariant normalizeMap(const QVariantMap &map, const QString &field)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().isEmpty())
            throw unsupported(field, QStringLiteral("a map key is empty"));
        // The path serves the error messages: key "b" in field "a" is reported as "a.b".
        const QString child = field.isEmpty() ? it.key() : field + u'.' + it.key();
        out.insert(it.key(), normalize(it.value(), child));
    }
    return out;
}

template <typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const QVariant &a, const QVariant &b)
{
    const bool aInt = a.metaType().id() == QMetaType::LongLong;
    const bool bInt = b.metaType().id() == QMetaType::LongLong;
    // Integers stay integers here, because doubles cannot tell large ones apart: 9007199254740993
    // would become 9007199254740992.
    if (aInt && bInt)
        return threeWay(a.toLongLong(), b.toLongLong());
    // long double holds every 64-bit integer exactly on the platforms we build for.
    const long double x = aInt ? (long double)a.toLongLong() : (long double)a.toDouble();
    const long double y = bInt ? (long double)b.toLongLong() : (long double)b.toDouble();
    const bool xNan = std::isnan(x);
    const bool yNan = std::isnan(y);
    // NaN sorts below every other number and equals itself. Left to threeWay() it would come out
    // equal to every number, since each of its < tests is false, and sorting needs a consistent
    // order.
    if (xNan || yNan)
        return xNan && yNan ? 0 : (xNan ? -1 : 1);
    return threeWay(x, y);
}

// Reads the code point at i and moves i past its one or two UTF-16 units. A surrogate without its
// partner counts as a code point of its own.
uint codePointAt(const QString &s, qsizetype &i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

// Orders text by code point, not by UTF-16 unit. U+FF5E and U+1F600 show the difference: the
// second starts with the unit 0xD83D and would sort first by units, yet it is the larger code
// point. When two pairs share their high half, the loop has already passed it and the low halves
// decide, which gives the same order.
int compareStrings(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i) == b.at(j)) {
            ++i;
            ++j;
            continue;
        }
        return threeWay(codePointAt(a, i), codePointAt(b, j));
    }
    // One text is the start of the other here, so the shorter comes first: "ab" before "abc".
    return threeWay(a.size() - i, b.size() - j);
}

// --- binary encoding ---

enum Tag : char { TNull = 'n', TFalse = 'f', TTrue = 't', TInt = 'i', TDouble = 'd', TString = 's',
                  TTimestamp = 'T', TList = 'l', TMap = 'm' };

// Writes seven bits a byte, lowest first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void putVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

template <typename T>
void putFixed(QByteArray &out, T v)
{
    // The bytes keep the machine's own order, and Reader::fixed() copies them back the same way.
    char buf[sizeof(T)];
    std::memcpy(buf, &v, sizeof(T));
    out.append(buf, sizeof(T));
}

void putString(QByteArray &out, const QString &s)
{
    // The length counts UTF-8 bytes, not QChars: "é" is written with length 2.
    const QByteArray utf8 = s.toUtf8();
    putVarint(out, quint64(utf8.size()));
    out.append(utf8);
}

// A cursor over bytes it does not own. Each read asks need() before it moves p, so p never passes
// end, and whatever does not fit ends in damaged(), which throws.
struct Reader {
    const char *p;
    const char *end;

    [[noreturn]] static void damaged()
    {
        throw Error(QStringLiteral("data-loss"), QStringLiteral("A stored document is damaged and cannot be read."));
    }
    void need(size_t n) const
    {
        // Compares with the bytes left instead of forming p + n, which a huge length from a
        // damaged document could carry past the address range.
        if (size_t(end - p) < n)
            damaged();
    }
    char tag()
    {
        need(1);
        return *p++;
    }
    quint64 varint()
    {
        quint64 v = 0;
        // Ten bytes at most, with shifts 0 to 63. If the tenth still says that more follow, the
        // number is damaged.
        for (int shift = 0; shift < 64; shift += 7) {
            need(1);
            const auto byte = quint8(*p++);
            v |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return v;
        }
        damaged();
    }
    template <typename T>
    T fixed()
    {
        need(sizeof(T));
        T v;
        // Copied, not read through a cast pointer: texts of any length come before it, so the
        // number may lie at an unaligned address.
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
    }
    QString string()
    {
        const quint64 n = varint();
        need(n);
        QString s = QString::fromUtf8(p, qsizetype(n));
        p += n;
        return s;
    }
    QVariant value(int depth);
    // Passes over a value with the checks value() makes, decoding nothing.
    void skip(int depth);
    // Reads what follows the map's tag, which the caller has already taken. The count needs no
    // check of its own: when it is too high, the next read runs out of bytes and throws. If a key
    // comes twice, the later value stays.
    QVariantMap map(int depth)
    {
        const quint64 n = varint();
        QVariantMap m;
        for (quint64 i = 0; i < n; ++i) {
            QString key = string();
            m.insert(key, value(depth + 1));
        }
        return m;
    }
};

QVariant Reader::value(int depth)
{
    // Bounds the recursion. A damaged document could otherwise open a new list every two bytes and
    // use up the stack.
    if (depth > kMaxDepth)
        damaged();
    switch (tag()) {
    case TNull: return null();
    case TFalse: return QVariant(false);
    case TTrue: return QVariant(true);
    case TInt: return QVariant(qlonglong(fixed<qint64>()));
    case TDouble: return QVariant(fixed<double>());
    case TString: return QVariant(string());
    case TTimestamp: {
        const auto seconds = fixed<qint64>();
        const auto nanos = fixed<qint32>();
        // Checked before the Timestamp is made, whose constructor would carry such nanoseconds
        // into the seconds and hide the damage.
        if (nanos < 0 || nanos >= 1'000'000'000)
            damaged();
        return QVariant::fromValue(Timestamp(seconds, nanos));
    }
    case TList: {
        const quint64 n = varint();
        need(n); // every element takes at least one byte
        QVariantList list;
        // The check above also bounds this reservation: a damaged count cannot ask for more
        // elements than there are bytes left.
        list.reserve(qsizetype(n));
        for (quint64 i = 0; i < n; ++i)
            list.append(value(depth + 1));
        return list;
    }
    case TMap: return map(depth);
    default: damaged();
    }
}

// StoredFields relies on this accepting just what value() accepts. A check added to value() alone
// would let a document through whose toVariant() then throws, so the two change together.
void Reader::skip(int depth)
{
    if (depth > kMaxDepth)
        damaged();
    switch (tag()) {
    case TNull:
    case TFalse:
    case TTrue: return;
    case TInt:
    case TDouble:
        need(8);
        p += 8;
        return;
    case TString: {
        const quint64 n = varint();
        need(n);
        p += n;
        return;
    }
    case TTimestamp: {
        // The seconds are read only to get past them; every value of theirs is allowed.
        fixed<qint64>();
        const auto nanos = fixed<qint32>();
        if (nanos < 0 || nanos >= 1'000'000'000)
            damaged();
        return;
    }
    case TList: {
        const quint64 n = varint();
        need(n);
        for (quint64 i = 0; i < n; ++i)
            skip(depth + 1);
        return;
    }
    case TMap: {
        const quint64 n = varint();
        for (quint64 i = 0; i < n; ++i) {
            const quint64 length = varint();
            need(length);
            p += length;
            skip(depth + 1);
        }
        return;
    }
    default: damaged();
    }
}

// The first byte of every encoded document. decodeDocument() and StoredFields refuse any other, so
// a new number here makes the documents already stored unreadable.
constexpr char kDocumentFormat = 1;

// What a value holds one level down, as QVariants sharing the value's data (never deep copies).
QVariantList childrenOf(const QVariant &value)
{
    QVariantList children;
    switch (value.metaType().id()) {
    case QMetaType::QVariantList: return *static_cast<const QVariantList *>(value.constData());
    case QMetaType::QVariantMap: {
        const auto &map = *static_cast<const QVariantMap *>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            children.append(it.value());
        return children;
    }
    case QMetaType::QVariantHash: {
        const auto &hash = *static_cast<const QVariantHash *>(value.constData());
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            children.append(it.value());
        return children;
    }
    case QMetaType::QJsonArray:
        for (const QJsonValue &element : *static_cast<const QJsonArray *>(value.constData()))
            children.append(QVariant::fromValue(element));
        return children;
    case QMetaType::QJsonObject:
        for (const QJsonValue &element : *static_cast<const QJsonObject *>(value.constData()))
            children.append(QVariant::fromValue(element));
        return children;
    // The wrapper is opened in the same step, so it adds no level of its own: a QJsonValue holding
    // an array gives that array's elements.
    case QMetaType::QJsonValue: {
        const auto &json = *static_cast<const QJsonValue *>(value.constData());
        if (json.isArray())
            return childrenOf(QVariant::fromValue(json.toArray()));
        if (json.isObject())
            return childrenOf(QVariant::fromValue(json.toObject()));
        return children;
    }
    default: break;
    }
    if (const FieldValue *op = FieldValue::from(value))
        return op->elements(); // an array operation's elements go one level below the field
    return children;
}

// Tells whether childrenOf() can open the value, without building its list. The two go by the same
// types: one known only to childrenOf() would never be looked into by checkDepth().
bool holdsChildren(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject: return true;
    case QMetaType::QJsonValue: {
        const auto &json = *static_cast<const QJsonValue *>(value.constData());
        return json.isArray() || json.isObject();
    }
    default: break;
    }
    return FieldValue::from(value) != nullptr;
}

} // namespace

// Walks the containers with a list of its own instead of recursing, so a value of any depth can be
// refused without using up the stack. `level` is where the value itself lies: a query's filter on
// a.b starts at 2.
void checkDepth(const QVariant &value, qsizetype level, const QString &field)
{
    const auto tooDeep = [&field] {
        return Error(QStringLiteral("invalid-argument"),
                     QStringLiteral("The value of field \"%1\" is nested more than %2 levels deep.").arg(field).arg(kMaxDepth));
    };
    if (level > kMaxDepth)
        throw tooDeep();
    std::vector<std::pair<QVariant, qsizetype>> pending; // containers still to look into
    if (holdsChildren(value))
        pending.emplace_back(value, level);
    while (!pending.empty()) {
        auto [container, at] = std::move(pending.back());
        pending.pop_back();
        const QVariantList children = childrenOf(container);
        // An empty container may lie at level kMaxDepth, but one with children may not, as they
        // would lie a level deeper. This covers plain children too, so only containers need to go
        // on the list.
        if (!children.isEmpty() && at + 1 > kMaxDepth)
            throw tooDeep();
        for (const QVariant &child : children) {
            if (holdsChildren(child))
                pending.emplace_back(child, at + 1);
        }
    }
}

QVariant null()
{
    // A valid QVariant holding nullptr, unlike a default-made one, which has no type. normalize()
    // and Reader::value() both give this form, so identical() finds the same type on both sides.
    return QVariant::fromValue(nullptr);
}

// Returns a value built only of null, bool, 64-bit integer, double, text, Timestamp, list and map,
// or throws. It recurses into containers without counting levels, so checkDepth() belongs before
// it.
QVariant normalize(const QVariant &value, const QString &field)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return null();
    case QMetaType::Bool: return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::LongLong: return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Unsigned numbers above 9,223,372,036,854,775,807 would turn negative in the signed type
        // that is stored, so they are refused.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            throw unsupported(field, QStringLiteral("the integer is too large for 64 bits"));
        return QVariant(qlonglong(v));
    }
    case QMetaType::Float:
    case QMetaType::Double: return QVariant(value.toDouble());
    case QMetaType::QString: return value;
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &s : value.toStringList())
            list.append(s);
        return list;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            throw unsupported(field, QStringLiteral("the date-time is not valid"));
        return QVariant::fromValue(Timestamp::fromDateTime(dt));
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        const auto &in = *static_cast<const QVariantList *>(value.constData());
        list.reserve(in.size());
        for (const QVariant &element : in) {
            // Caught here to give the message that speaks of lists; the recursive call would
            // refuse it with the general one. Elements are reported under the list's own field
            // name, without an index.
            if (FieldValue::from(element))
                throw unsupported(field, QStringLiteral("a special field value cannot be inside a list"));
            list.append(normalize(element, field));
        }
        return list;
    }
    case QMetaType::QVariantMap: return normalizeMap(*static_cast<const QVariantMap *>(value.constData()), field);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return normalizeMap(map, field);
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    // Qt turns the JSON into plain maps, lists and simple values, which then go through the cases
    // above.
    case QMetaType::QJsonArray: return normalize(value.toJsonValue().toVariant(), field);
    default: break;
    }
    if (type == QMetaType::fromType<Timestamp>())
        return value;
    // A caller that accepts such operations has to take them out before it normalises the rest.
    if (type == QMetaType::fromType<FieldValue>())
        throw unsupported(field, QStringLiteral("a special field value is not allowed here"));
    throw unsupported(field, QStringLiteral("values of type %1 cannot be stored").arg(QLatin1StringView(type.name())));
}

// Gives a negative, zero or positive number and orders values of any two kinds, so it can serve
// sorting as well as equality. Values of different kinds are settled by their kinds alone.
int compare(const QVariant &a, const QVariant &b)
{
    const Kind ka = kindOf(a);
    const Kind kb = kindOf(b);
    if (ka != kb)
        return threeWay(int(ka), int(kb));
    switch (ka) {
    case Kind::Null: return 0;
    case Kind::Bool: return threeWay(a.toBool(), b.toBool());
    case Kind::Number: return compareNumbers(a, b);
    case Kind::Timestamp: return threeWay(a.value<Timestamp>(), b.value<Timestamp>());
    case Kind::String:
        return compareStrings(*static_cast<const QString *>(a.constData()), *static_cast<const QString *>(b.constData()));
    case Kind::List: {
        const auto &x = *static_cast<const QVariantList *>(a.constData());
        const auto &y = *static_cast<const QVariantList *>(b.constData());
        // The first differing element decides, and length counts only when there is none: [1, 2]
        // comes before [1, 2, 0], and [1, 3] after [1, 2, 9].
        for (qsizetype i = 0; i < x.size() && i < y.size(); ++i) {
            if (const int c = compare(x.at(i), y.at(i)))
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    case Kind::Map: {
        const auto &x = *static_cast<const QVariantMap *>(a.constData());
        const auto &y = *static_cast<const QVariantMap *>(b.constData());
        auto i = x.cbegin();
        auto j = y.cbegin();
        // Entries are compared in pairs, the key before the value. {a: 1, b: 2} comes before {a:
        // 1, c: 0} because b is below c, while {a: 2} comes after {a: 1, b: 0} by the value of a.
        for (; i != x.cend() && j != y.cend(); ++i, ++j) {
            if (const int c = compareStrings(i.key(), j.key()))
                return c;
            if (const int c = compare(i.value(), j.value()))
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    }
    return 0;
}

// Equality as queries see it: the integer 1 equals the double 1.0, and NaN equals NaN. identical()
// is the stricter test.
bool equal(const QVariant &a, const QVariant &b)
{
    return kindOf(a) == kindOf(b) && compare(a, b) == 0;
}

bool identical(const QVariant &a, const QVariant &b)
{
    // The integer 1 and the double 1.0 differ here, as they do in their encoded form.
    if (a.metaType() != b.metaType())
        return false;
    switch (a.metaType().id()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // 0.0 and -0.0 are equal to == but differ in their sign bit, so they count as different.
        // Any two NaNs count as the same.
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    case QMetaType::QVariantList: {
        const auto &x = *static_cast<const QVariantList *>(a.constData());
        const auto &y = *static_cast<const QVariantList *>(b.constData());
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!identical(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap:
        return identical(*static_cast<const QVariantMap *>(a.constData()), *static_cast<const QVariantMap *>(b.constData()));
    default: return a == b;
    }
}

bool identical(const QVariantMap &a, const QVariantMap &b)
{
    if (a.size() != b.size())
        return false;
    // Both maps are sorted by key and equally long, so walking them in step pairs the entries, and
    // j cannot run out before i does.
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (i.key() != j.key() || !identical(i.value(), j.value()))
            return false;
    }
    return true;
}

// Appends to `out` and keeps what is there. The text "hi" becomes s, 2, h, i, and the list [true,
// null] becomes l, 2, t, n, where the 2 is a single byte holding the length or count.
void encode(const QVariant &value, QByteArray &out)
{
    switch (kindOf(value)) {
    case Kind::Null: out.append(TNull); return;
    case Kind::Bool: out.append(value.toBool() ? TTrue : TFalse); return;
    case Kind::Number:
        if (value.metaType().id() == QMetaType::LongLong) {
            out.append(TInt);
            putFixed<qint64>(out, value.toLongLong());
        } else {
            out.append(TDouble);
            putFixed<double>(out, value.toDouble());
        }
        return;
    case Kind::Timestamp: {
        const auto ts = value.value<Timestamp>();
        out.append(TTimestamp);
        // Twelve bytes follow the tag, seconds first; value(), skip() and toTimestamp() read them
        // in this order.
        putFixed<qint64>(out, ts.seconds());
        putFixed<qint32>(out, ts.nanoseconds());
        return;
    }
    case Kind::String:
        out.append(TString);
        putString(out, *static_cast<const QString *>(value.constData()));
        return;
    case Kind::List: {
        const auto &list = *static_cast<const QVariantList *>(value.constData());
        out.append(TList);
        putVarint(out, quint64(list.size()));
        for (const QVariant &element : list)
            encode(element, out);
        return;
    }
    case Kind::Map: {
        const auto &map = *static_cast<const QVariantMap *>(value.constData());
        out.append(TMap);
        putVarint(out, quint64(map.size()));
        // Entries go out in the map's key order, which is also the order in which StoredFields
        // later walks them.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            putString(out, it.key());
            encode(it.value(), out);
        }
        return;
    }
    }
}

QByteArray encodeDocument(const QVariantMap &data)
{
    QByteArray out;
    out.reserve(64);
    // The document {a: true} becomes six bytes: the format number, m, the count 1, the key length
    // 1, a and t.
    out.append(kDocumentFormat);
    encode(QVariant(data), out);
    return out;
}

QVariantMap decodeDocument(const char *data, size_t size)
{
    Reader reader{data, data + size};
    // Each tag() call moves on by a byte, and || runs them from left to right: first the format
    // number, then the map's tag.
    if (reader.tag() != kDocumentFormat || reader.tag() != TMap)
        Reader::damaged();
    // The document itself is level 0, which puts its fields at level 1, where StoredFields and
    // toVariant() count them too.
    QVariantMap map = reader.map(0);
    // Bytes left over after the map mean damage as well.
    if (reader.p != reader.end)
        Reader::damaged();
    return map;
}

} // namespace cloud::values

namespace cloud {

// Reads the tag in place, so the value must come from a field that was really read: an iterator
// over an empty document holds one with null pointers.
StoredValue::Kind StoredValue::kind() const
{
    switch (*m_begin) {
    case values::TFalse:
    case values::TTrue: return Kind::Bool;
    case values::TInt: return Kind::Integer;
    case values::TDouble: return Kind::Double;
    case values::TTimestamp: return Kind::Timestamp;
    case values::TString: return Kind::Text;
    case values::TList: return Kind::List;
    case values::TMap: return Kind::Map;
    default: return Kind::Null;
    }
}

bool StoredValue::toBool() const
{
    // Needs no check of the kind, since every other tag gives false.
    return *m_begin == values::TTrue;
}

qint64 StoredValue::toInteger() const
{
    return kind() == Kind::Integer ? values::Reader{m_begin + 1, m_end}.fixed<qint64>() : 0;
}

double StoredValue::toDouble() const
{
    switch (kind()) {
    // Integers beyond 2^53 may be rounded here; toInteger() gives them exactly.
    case Kind::Integer: return double(values::Reader{m_begin + 1, m_end}.fixed<qint64>());
    case Kind::Double: return values::Reader{m_begin + 1, m_end}.fixed<double>();
    default: return 0;
    }
}

Timestamp StoredValue::toTimestamp() const
{
    if (kind() != Kind::Timestamp)
        return {};
    values::Reader reader{m_begin + 1, m_end};
    // Read in a statement of its own: the order in which a call's arguments are evaluated is not
    // fixed, and each read moves the reader.
    const auto seconds = reader.fixed<qint64>();
    return Timestamp(seconds, reader.fixed<qint32>());
}

QUtf8StringView StoredValue::textView() const
{
    if (kind() != Kind::Text)
        return {};
    values::Reader reader{m_begin + 1, m_end};
    const quint64 n = reader.varint();
    // Points into the stored bytes, so nothing is copied and the view is good only while they are.
    return QUtf8StringView(reader.p, qsizetype(n));
}

QString StoredValue::toText() const
{
    return kind() == Kind::Text ? values::Reader{m_begin + 1, m_end}.string() : QString();
}

QVariant StoredValue::toVariant() const
{
    // Starts at the tag itself, not one byte after it as the other accessors do, because value()
    // takes the tag.
    values::Reader reader{m_begin, m_end};
    return reader.value(1); // a document's field lies at level 1
}

StoredFields::StoredFields(const char *data, size_t size)
    : m_end(data + size)
{
    // The whole document is checked here, so that walking it later cannot meet damage.
    values::Reader reader{data, data + size};
    if (reader.tag() != values::kDocumentFormat || reader.tag() != values::TMap)
        values::Reader::damaged();
    const quint64 n = reader.varint();
    // The count is kept signed, because the iterator marks its end with -1.
    if (n > quint64(std::numeric_limits<qint64>::max()))
        values::Reader::damaged();
    m_first = reader.p;
    m_count = qint64(n);
    for (quint64 i = 0; i < n; ++i) {
        const quint64 length = reader.varint();
        reader.need(length);
        reader.p += length;
        reader.skip(1);
    }
    if (reader.p != reader.end)
        values::Reader::damaged();
}

// With two fields m_left goes 1, 0, -1. An empty document starts at -1, equal to end(), and
// nothing is read.
StoredFields::Iterator::Iterator(const char *p, const char *end, qint64 left)
    : m_p(p), m_end(end), m_left(left - 1)
{
    if (m_left >= 0)
        read();
}

void StoredFields::Iterator::read()
{
    values::Reader reader{m_p, m_end}; // checked whole when the fields were made: nothing throws
    const quint64 length = reader.varint();
    m_field.name = QUtf8StringView(reader.p, qsizetype(length));
    reader.p += length;
    // The value's length is not stored, so skip() finds its end. The view keeps the tag, which
    // kind() needs.
    const char *value = reader.p;
    reader.skip(1);
    m_field.value = StoredValue(value, reader.p);
    m_p = reader.p;
}

StoredFields::Iterator &StoredFields::Iterator::operator++()
{
    if (--m_left >= 0)
        read();
    return *this;
}

std::optional<StoredValue> StoredFields::value(QUtf8StringView name) const
{
    // Walks from the first field and stops at the match. Names are compared as UTF-8 bytes, and
    // the sizes first, so memcmp stays inside both names.
    for (const StoredField &field : *this) {
        if (field.name.size() == name.size() && std::memcmp(field.name.data(), name.data(), size_t(name.size())) == 0)
            return field.value;
    }
    return std::nullopt;
}

QVariantMap StoredFields::toMap() const
{
    QVariantMap map;
    for (const StoredField &field : *this)
        map.insert(QString::fromUtf8(field.name.data(), field.name.size()), field.value.toVariant());
    return map;
}

} // namespace cloud
