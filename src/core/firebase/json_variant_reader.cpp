#include "src/core/firebase/json_variant_reader.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMaxDepth = 1024;
// A key longer than this is not worth sharing: it is read as a plain string.
constexpr qsizetype kMaxSharedKey = 64;
// An array shorter than this gives back its spare capacity. A longer one keeps it: the spare
// tail of a large block was never written, so it is address space rather than memory, while
// trimming it copies the whole array into fresh pages (seconds for millions of values, and the
// mapping of those pages holds up the process's other threads, the UI thread among them).
constexpr qsizetype kTrimmedArrayLength = 2048;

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

std::optional<QVariant> JsonVariantReader::read(QByteArrayView text)
{
    m_at = text.data();
    m_end = text.data() + text.size();
    m_ticks = 0;
    try {
        skipSpace();
        const char first = peek();
        if (first != '{' && first != '[')
            return std::nullopt;
        QVariant result = value(0);
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return result;
    } catch (const Failed &) {
        return std::nullopt;
    }
}

void JsonVariantReader::tick()
{
    if (++m_ticks % 4096 == 0 && m_cancelled && m_cancelled->load(std::memory_order_relaxed))
        throw Failed{};
}

void JsonVariantReader::skipSpace()
{
    while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
}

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
    QVariantMap map;
    skipSpace();
    if (peek() == '}') {
        ++m_at;
    } else {
        for (;;) {
            skipSpace();
            if (peek() != '"')
                throw Failed{};
            const QString name = key();
            expect(':');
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
    if (m_hook) {
        if (std::optional<QVariant> replaced = m_hook(map))
            return std::move(*replaced);
    }
    return map;
}

QVariant JsonVariantReader::array(int depth)
{
    if (depth > kMaxDepth)
        throw Failed{};
    ++m_at; // '['
    QVariantList list;
    skipSpace();
    if (peek() == ']') {
        ++m_at;
        return list;
    }
    for (;;) {
        list.append(value(depth));
        skipSpace();
        const char next = peek();
        ++m_at;
        if (next == ']')
            break;
        if (next != ',')
            throw Failed{};
    }
    if (list.size() < kTrimmedArrayLength)
        list.squeeze();
    return list;
}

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
        const auto [end, error] = std::from_chars(start, p, integer);
        if (error == std::errc() && end == p)
            return integer;
    }
    // strtod needs a terminated text; numbers are short.
    const std::string text(start, p);
    char *end = nullptr;
    const double real = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(real))
        throw Failed{};
    return real;
}

const QString &JsonVariantReader::key()
{
    // A plain key (no escapes) is looked up by its bytes; others are read in full first.
    const char *start = m_at + 1;
    const char *p = start;
    while (p != m_end && *p != '"' && *p != '\\')
        ++p;
    if (p != m_end && *p == '"' && p - start <= kMaxSharedKey) {
        const QByteArray bytes = QByteArray::fromRawData(start, p - start);
        auto found = m_keys.constFind(bytes);
        m_at = p + 1;
        if (found != m_keys.cend())
            return *found;
        return *m_keys.insert(QByteArray(start, p - start), QString::fromUtf8(start, p - start));
    }
    static thread_local QString scratch;
    scratch = string();
    return scratch;
}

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
