/*
 * Turns JSON text into nested QVariant values by recursive descent, with one member function per
 * kind of value. A first pass over the text notes the length of long arrays; the second builds the
 * values and uses those notes to size its lists. The functions share a cursor, `m_at`, and on
 * success leave it just past what they read, so the caller looks next for a comma or a closing
 * bracket. Bad input and cancellation both throw Failed, which read() turns into an empty result.
 * Containers holding many values are collected along the way and handed over for release on a
 * worker once the read succeeds.
 */
#include "src/core/firebase/json_variant_reader.h"

#include "src/core/async/release_on_worker.h"

#include <QHash>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Bounds the recursion, and so the stack used: the outermost container is at depth 1, so 1024
// nested ones are read and the 1025th fails the read.
constexpr int kMaxDepth = 1024;
// A key longer than this is not worth sharing: it is read as a plain string.
constexpr qsizetype kMaxSharedKey = 64;
// An array shorter than this is built as it comes and gives back its spare capacity (a copy of
// at most 64 KiB). A longer one is counted before it is read and built at its final size:
// trimming it would copy the whole array into fresh pages (seconds for millions of values, and
// the mapping of those pages holds up the process's other threads, the UI thread among them),
// and its spare tail would be address space taken for nothing, up to as much again.
constexpr qsizetype kCountedArrayLength = 2048;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Accepts one object or array with nothing but whitespace around it; a bare scalar, empty text or
// trailing characters give nullopt. `m_keys` is not reset here, so key strings from an earlier
// read are shared again.
std::optional<QVariant> JsonVariantReader::read(QByteArrayView text)
{
    m_begin = text.data();
    m_at = text.data();
    m_end = text.data() + text.size();
    m_ticks = 0;
    m_large.clear();
    countLongArrays(text);
    try {
        skipSpace();
        const char first = peek();
        if (first != '{' && first != '[')
            return std::nullopt;
        QVariant result = value(0);
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        // The exchange leaves `m_large` empty, so the reader itself holds no reference to the
        // containers that would keep them alive.
        releaseOnWorkerOnceLetGo(std::exchange(m_large, {}));
        return result;
    } catch (const Failed &) {
        m_large.clear(); // with what was read of the value, here
        return std::nullopt;
    }
}

// Walks the text once with a stack of open brackets, charging each comma to the innermost one. It
// does not check that bracket kinds match or that values are well formed: the read does that. An
// early return may leave the notes incomplete or unsorted, which matters little since such a text
// fails the read anyway.
void JsonVariantReader::countLongArrays(QByteArrayView text)
{
    m_lengths.clear();
    m_nextLength = 0;
    // The shortest array of 2048 values has 2048 one-character values, 2047 commas and two
    // brackets: 4097 bytes, above this bound of 4096.
    if (text.size() < 2 * kCountedArrayLength)
        return; // no array that long fits
    struct Open {
        qsizetype at;
        qsizetype commas;
        bool array;
        bool empty;
    };
    std::vector<Open> open;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    for (const char *p = begin; p != end; ++p) {
        switch (*p) {
        case ' ': case '\n': case '\r': case '\t':
            break;
        case '"':
            if (!open.empty())
                open.back().empty = false;
            // Strings are stepped over whole, so that brackets and commas inside them are not
            // counted. The character after a backslash is skipped too, or an escaped quote would
            // end the string early.
            for (++p; p != end && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 != end)
                    ++p;
            }
            if (p == end)
                return; // a text cut short: the read fails
            break;
        case '[':
        case '{':
            if (!open.empty())
                open.back().empty = false;
            if (open.size() > std::size_t(kMaxDepth))
                return; // too deep: the read fails
            open.push_back({p - begin, 0, *p == '[', true});
            break;
        case ']':
        case '}': {
            if (open.empty())
                return;
            const Open closed = open.back();
            open.pop_back();
            // An array has one value more than it has commas, so 2047 commas make 2048 values and
            // just reach the limit.
            if (closed.array && !closed.empty && closed.commas + 1 >= kCountedArrayLength)
                m_lengths.push_back({closed.at, closed.commas + 1});
            break;
        }
        case ',':
            if (!open.empty())
                ++open.back().commas;
            break;
        default:
            if (!open.empty())
                open.back().empty = false;
        }
    }
    // Arrays close inner first; they are read in the order they open.
    std::sort(m_lengths.begin(), m_lengths.end(), [](const ArrayLength &a, const ArrayLength &b) { return a.at < b.at; });
}

// The difference in ticks is the number of values read inside the container, nested ones included.
// The copy shares the container's data, so keeping it here does not duplicate the values.
void JsonVariantReader::keepIfLarge(const QVariant &container, int valuesBefore)
{
    if (m_ticks - valuesBefore >= kLargeValues)
        m_large.append(container);
}

void JsonVariantReader::tick()
{
    // The flag is looked at once per 4096 values to keep the cost low; a text with fewer values
    // than that is read to its end even if cancelled.
    if (++m_ticks % 4096 == 0 && m_cancelled && m_cancelled->load(std::memory_order_relaxed))
        throw Failed{};
}

void JsonVariantReader::skipSpace()
{
    while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
}

// Looks at the next character without consuming it. Running out of text fails here, so callers
// need no end check of their own.
char JsonVariantReader::peek()
{
    if (m_at == m_end)
        throw Failed{};
    return *m_at;
}

void JsonVariantReader::expect(char c)
{
    skipSpace();
    if (peek() != c)
        throw Failed{};
    ++m_at;
}

// `depth` is the number of containers around this value. Only the literal itself is matched: in
// `truex` the `x` is left for the caller, which finds neither a comma nor a bracket and fails.
QVariant JsonVariantReader::value(int depth)
{
    tick();
    skipSpace();
    switch (peek()) {
    case '{': return object(depth + 1);
    case '[': return array(depth + 1);
    case '"': return string();
    case 't':
        if (m_end - m_at >= 4 && std::string_view(m_at, 4) == "true") {
            m_at += 4;
            return true;
        }
        throw Failed{};
    case 'f':
        if (m_end - m_at >= 5 && std::string_view(m_at, 5) == "false") {
            m_at += 5;
            return false;
        }
        throw Failed{};
    case 'n':
        if (m_end - m_at >= 4 && std::string_view(m_at, 4) == "null") {
            m_at += 4;
            // A valid QVariant holding a null pointer, which isValid() tells apart from a
            // default-constructed one.
            return QVariant::fromValue(nullptr);
        }
        throw Failed{};
    default: return number();
    }
}

QVariant JsonVariantReader::object(int depth)
{
    if (depth > kMaxDepth)
        throw Failed{};
    ++m_at; // '{'
    const int valuesBefore = m_ticks;
    QVariantMap map;
    skipSpace();
    if (peek() == '}') {
        ++m_at;
    } else {
        for (;;) {
            skipSpace();
            if (peek() != '"')
                throw Failed{};
            // Must be a copy: key() returns a reference into the hash or to its scratch string,
            // and reading the value may call key() again, which can move or overwrite either.
            const QString name = key();
            expect(':');
            // A repeated name replaces the earlier value: `{"a":1,"a":2}` gives 2.
            map.insert(name, value(depth));
            skipSpace();
            const char next = peek();
            ++m_at;
            if (next == '}')
                break;
            if (next != ',')
                throw Failed{};
        }
    }
    // The hook sees an object once its members are complete, so inner objects come before outer
    // ones. A replacement is returned as it is and is not itself noted as large.
    if (m_hook) {
        if (std::optional<QVariant> replaced = m_hook(map))
            return std::move(*replaced);
    }
    QVariant read(std::move(map));
    keepIfLarge(read, valuesBefore);
    return read;
}

QVariant JsonVariantReader::array(int depth)
{
    if (depth > kMaxDepth)
        throw Failed{};
    const qsizetype at = m_at - m_begin;
    ++m_at; // '['
    const int valuesBefore = m_ticks;
    QVariantList list;
    // Arrays are met in rising offset, the order of the sorted notes, so the index only moves
    // forward and the lookups cost linear time in total.
    while (m_nextLength < m_lengths.size() && m_lengths[m_nextLength].at < at)
        ++m_nextLength;
    const bool counted = m_nextLength < m_lengths.size() && m_lengths[m_nextLength].at == at;
    if (counted)
        list.reserve(m_lengths[m_nextLength++].values);
    skipSpace();
    if (peek() == ']') {
        ++m_at;
        return list;
    }
    for (;;) {
        // A trailing comma fails here: in `[1,]` value() meets the bracket, takes it for a number
        // and finds no digits.
        list.append(value(depth));
        skipSpace();
        const char next = peek();
        ++m_at;
        if (next == ']')
            break;
        if (next != ',')
            throw Failed{};
    }
    if (!counted && list.size() < kCountedArrayLength)
        list.squeeze();
    QVariant read(std::move(list));
    keepIfLarge(read, valuesBefore);
    return read;
}

// Also the end of the road for any character that starts no other value, which fails for want of
// digits. For `01` it stops after the zero, and the caller then fails on the `1`.
QVariant JsonVariantReader::number()
{
    const char *start = m_at;
    const char *p = m_at;
    // As lenient as QJsonDocument: "1." and ".5" are numbers, "01" is not.
    if (p != m_end && *p == '-')
        ++p;
    bool digits = false;
    if (p != m_end && *p == '0') {
        ++p;
        digits = true;
    } else {
        while (p != m_end && *p >= '0' && *p <= '9') {
            ++p;
            digits = true;
        }
    }
    bool whole = true;
    if (p != m_end && *p == '.') {
        whole = false;
        ++p;
        while (p != m_end && *p >= '0' && *p <= '9') {
            ++p;
            digits = true;
        }
    }
    if (!digits)
        throw Failed{};
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        whole = false;
        ++p;
        if (p != m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p == m_end || *p < '0' || *p > '9')
            throw Failed{};
        while (p != m_end && *p >= '0' && *p <= '9')
            ++p;
    }
    m_at = p;
    if (whole) {
        qlonglong integer = 0;
        // Whole numbers stay exact as 64-bit integers. One out of range, such as
        // 9223372036854775808, falls through and becomes a double.
        const auto [end, error] = std::from_chars(start, p, integer);
        if (error == std::errc() && end == p)
            return integer;
    }
    // strtod needs a terminated text; numbers are short.
    const std::string text(start, p);
    char *end = nullptr;
    const double real = std::strtod(text.c_str(), &end);
    // An exponent too large for a double, as in `1e999`, gives infinity and fails the read.
    if (end != text.c_str() + text.size() || !std::isfinite(real))
        throw Failed{};
    return real;
}

// Repeated names share one QString instead of each allocating its own. The reference holds only
// until the next call.
const QString &JsonVariantReader::key()
{
    // A plain key (no escapes) is looked up by its bytes; others are read in full first.
    const char *start = m_at + 1;
    const char *p = start;
    while (p != m_end && *p != '"' && *p != '\\')
        ++p;
    if (p != m_end && *p == '"' && p - start <= kMaxSharedKey) {
        // The lookup borrows the bytes of the text without copying; the insert below makes its own
        // copy, since the hash may outlast the text.
        const QByteArray bytes = QByteArray::fromRawData(start, p - start);
        auto found = m_keys.constFind(bytes);
        m_at = p + 1;
        if (found != m_keys.cend())
            return *found;
        return *m_keys.insert(QByteArray(start, p - start), QString::fromUtf8(start, p - start));
    }
    static thread_local QString scratch;
    // The cursor is still on the opening quote here, as string() expects.
    scratch = string();
    return scratch;
}

// Without escapes the text is converted in one go. Otherwise the runs between escapes are gathered
// as UTF-8: `a\nb` appends `a`, a newline, then `b`.
QString JsonVariantReader::string()
{
    ++m_at; // '"'
    QByteArray bytes; // used once the string holds an escape
    bool escaped = false;
    const char *runStart = m_at;
    for (;;) {
        if (m_at == m_end)
            throw Failed{};
        const unsigned char c = static_cast<unsigned char>(*m_at);
        if (c == '"') {
            if (!escaped) {
                QString plain = QString::fromUtf8(runStart, m_at - runStart);
                ++m_at;
                return plain;
            }
            bytes.append(runStart, m_at - runStart);
            ++m_at;
            return QString::fromUtf8(bytes);
        }
        if (c != '\\') {
            ++m_at;
            continue;
        }
        escaped = true;
        bytes.append(runStart, m_at - runStart);
        ++m_at;
        if (m_at == m_end)
            throw Failed{};
        switch (*m_at++) {
        case '"': bytes.append('"'); break;
        case '\\': bytes.append('\\'); break;
        case '/': bytes.append('/'); break;
        case 'b': bytes.append('\b'); break;
        case 'f': bytes.append('\f'); break;
        case 'n': bytes.append('\n'); break;
        case 'r': bytes.append('\r'); break;
        case 't': bytes.append('\t'); break;
        case 'u': {
            const auto unit = [this]() -> char16_t {
                if (m_end - m_at < 4)
                    throw Failed{};
                int v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(m_at[i]);
                    if (d < 0)
                        throw Failed{};
                    v = v * 16 + d;
                }
                m_at += 4;
                return char16_t(v);
            };
            char16_t units[2] = {unit(), 0};
            qsizetype count = 1;
            if (QChar::isHighSurrogate(units[0]) && m_end - m_at >= 6 && m_at[0] == '\\' && m_at[1] == 'u') {
                const char *save = m_at;
                m_at += 2;
                const char16_t low = unit();
                if (QChar::isLowSurrogate(low)) {
                    units[1] = low;
                    count = 2;
                } else {
                    m_at = save;
                }
            }
            bytes.append(QStringView(units, count).toUtf8());
            break;
        }
        default: bytes.append(m_at[-1]); break; // an unknown escape stands for its character
        }
        runStart = m_at;
    }
}
