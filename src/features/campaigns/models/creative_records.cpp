/*
 * Turns raw bytes and loosely typed maps into the creative records. ImageProbe::read picks a
 * header parser by mime type, and the byte helpers below do its reading after the length has been
 * checked. The fromMap and fromReply functions take each field by its expected type and replace a
 * missing or mistyped one with a default or with none, so they do not report errors.
 * PickedCreative leaves its checks and its size text to CreativeSpecs, which keeps the rules in
 * one place.
 */
#include "src/features/campaigns/models/creative_records.h"

#include "src/features/campaigns/models/campaign_fields.h"

#include <cmath>

using campaign_fields::anyText;
using campaign_fields::isNumber;

namespace {

// The caller must make sure that at + 1 lies within the bytes. The cast to quint8 comes first
// because char can be signed, and 0xFF would otherwise widen to a number with all its high bits
// set. The bytes 0x04 0x38 give 4 · 256 + 56 = 1080.
quint32 be16(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}

// Reads four bytes, so at + 3 must lie within the array.
quint32 be32(const QByteArray &b, qsizetype at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// Low byte first, as GIF stores its sizes: 0x38 0x04 gives 1080.
quint32 le16(const QByteArray &b, qsizetype at)
{
    return quint8(b[at]) | (quint32(quint8(b[at + 1])) << 8);
}

bool isStartOfFrame(quint8 marker)
{
    // The three excluded markers lie in the same range but hold Huffman tables, a reserved
    // extension and arithmetic coding settings. Reading a size from them would give nonsense.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length after them: the restart markers, start and end of
// image, and TEM.
bool hasNoLength(quint8 marker)
{
    return (marker >= 0xD0 && marker <= 0xD9) || marker == 0x01;
}

// Walks from segment to segment until a frame header turns up. Each branch that stays in the loop
// moves pos forward by at least one, so the walk ends on whatever bytes it gets.
std::optional<ImageProbe> probeJpeg(const QByteArray &b)
{
    const qsizetype n = b.size();
    qsizetype pos = 2;
    // The furthest read below is at pos + 8, the low byte of the width, so this bound covers each
    // access. The sizes are signed: with fewer than nine bytes n - 9 is negative and the loop does
    // not start.
    while (pos < n - 9) {
        if (quint8(b[pos]) != 0xFF) {
            ++pos;
            continue;
        }
        const quint8 marker = quint8(b[pos + 1]);
        // After the two marker bytes come a two-byte length, one byte of sample precision, then
        // the height at pos + 5 and the width at pos + 7. The height is stored first, hence the
        // reversed offsets.
        if (isStartOfFrame(marker))
            return ImageProbe{be16(b, pos + 7), be16(b, pos + 5)};
        if (marker == 0xFF) {
            ++pos; // a fill byte before the marker
        } else if (hasNoLength(marker)) {
            pos += 2;
        } else {
            const quint32 length = be16(b, pos + 2);
            if (length < 2)
                return std::nullopt; // a segment's length counts its own two bytes: this is no JPEG
            // The length leaves out the two marker bytes, so they are added: a length of 16 moves
            // pos by 18, onto the next marker.
            pos += qsizetype(length) + 2;
        }
    }
    return std::nullopt;
}

// Accepts strings only; a number under the key counts as absent. An empty string that is present
// is returned as such, not as none.
std::optional<QString> text(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

// Cuts fractions off towards zero, so 1080.9 gives 1080. Values that are not finite are refused
// before the cast, which would be undefined for them.
std::optional<qint64> whole(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (isNumber(v) && std::isfinite(v.toDouble()))
        return qint64(std::trunc(v.toDouble()));
    return std::nullopt;
}

} // namespace

std::optional<ImageProbe> ImageProbe::read(const QByteArray &bytes, const QString &mimeType)
{
    const QString mime = mimeType.toLower();
    if (mime == QLatin1String("image/png")) {
        // The width starts at byte 16, after the 8-byte signature and the 4-byte length and 4-byte
        // type of the first chunk; the height ends at byte 23.
        if (bytes.size() < 24 || !bytes.startsWith("\x89PNG"))
            return std::nullopt;
        return ImageProbe{be32(bytes, 16), be32(bytes, 20)};
    }
    if (mime == QLatin1String("image/gif")) {
        // The width and height follow the 6-byte signature, so ten bytes suffice.
        if (bytes.size() < 10)
            return std::nullopt;
        return ImageProbe{le16(bytes, 6), le16(bytes, 8)};
    }
    if (mime == QLatin1String("image/jpeg"))
        return probeJpeg(bytes);
    return std::nullopt;
}

std::optional<QString> PickedCreative::dimensionLabel() const
{
    // Tests whether the values are present, not whether they are zero. One without the other gives
    // no label.
    if (!width || !height)
        return std::nullopt;
    return QString::number(*width) + u'×' + QString::number(*height);
}

QString PickedCreative::sizeLabel() const
{
    return CreativeSpecs::humanBytes(bytes.size());
}

CreativeValidation PickedCreative::validate(AdPlatform platform, const QString &objective) const
{
    // Height and width have the same type and stand far apart in this parameter list, so swapping
    // them would compile without complaint.
    return CreativeSpecs::validateAsset(bytes.size(), durationMs, format, height, mimeType, objective, platform, width);
}

UploadedCreative UploadedCreative::fromMap(const QVariantMap &map)
{
    UploadedCreative c;
    c.platform = text(map, "platform").value_or(QString());
    c.squareAssetId = text(map, "squareAssetId");
    // A reply without a kind is taken to be an image.
    c.kind = text(map, "kind").value_or(QStringLiteral("image"));
    c.assetId = anyText(map.value(QStringLiteral("assetId"))).value_or(QString());
    c.assetField = text(map, "assetField");
    c.previewUrl = text(map, "previewUrl");
    c.accountId = text(map, "accountId");
    c.mimeType = text(map, "mimeType");
    c.fileName = text(map, "fileName");
    c.width = whole(map, "width");
    c.height = whole(map, "height");
    c.byteLength = whole(map, "byteLength");
    c.youtubeVideoId = text(map, "youtubeVideoId");
    const QVariant warnings = map.value(QStringLiteral("warnings"));
    if (warnings.metaType().id() == QMetaType::QVariantList) {
        // An entry without usable text stays in the list as an empty string, so the number of
        // warnings is kept.
        for (const QVariant &w : warnings.toList())
            c.warnings << anyText(w).value_or(QString());
    }
    return c;
}

// The keys must stay the same as those fromMap reads, or a field is lost on the way back.
// Platform, kind and asset id are written even when empty; an absent optional leaves its key out
// altogether.
QVariantMap UploadedCreative::toMap() const
{
    QVariantMap m{{QStringLiteral("platform"), platform}, {QStringLiteral("kind"), kind}, {QStringLiteral("assetId"), assetId}};
    auto put = [&m](const char *key, const auto &value) {
        if (value)
            m.insert(QLatin1String(key), *value);
    };
    put("squareAssetId", squareAssetId);
    put("assetField", assetField);
    put("previewUrl", previewUrl);
    put("accountId", accountId);
    put("mimeType", mimeType);
    put("fileName", fileName);
    put("width", width);
    put("height", height);
    put("byteLength", byteLength);
    put("youtubeVideoId", youtubeVideoId);
    return m;
}

CreativeDestination CreativeDestination::fromMap(const QVariantMap &map)
{
    CreativeDestination d;
    d.id = anyText(map.value(QStringLiteral("id"))).value_or(QString());
    // The id has to be read before this line, since it stands in for a missing name.
    d.name = anyText(map.value(QStringLiteral("name"))).value_or(d.id);
    d.type = text(map, "type");
    d.imageUrl = text(map, "imageUrl");
    d.authorizedBcId = anyText(map.value(QStringLiteral("authorizedBcId")));
    return d;
}

BusinessCenter BusinessCenter::fromMap(const QVariantMap &map)
{
    BusinessCenter b;
    b.id = anyText(map.value(QStringLiteral("id"))).value_or(QString());
    b.name = anyText(map.value(QStringLiteral("name"))).value_or(b.id);
    return b;
}

CreativeDestinations CreativeDestinations::fromReply(const QVariantMap &reply)
{
    CreativeDestinations d;
    // Entries that are not maps are skipped, and a missing or mistyped list gives an empty one.
    // The order of the reply is kept.
    auto maps = [&reply](const char *key) {
        QList<QVariantMap> out;
        const QVariant v = reply.value(QLatin1String(key));
        if (v.metaType().id() == QMetaType::QVariantList) {
            for (const QVariant &item : v.toList()) {
                if (item.metaType().id() == QMetaType::QVariantMap)
                    out << item.toMap();
            }
        }
        return out;
    };
    for (const QVariantMap &m : maps("destinations"))
        d.destinations << CreativeDestination::fromMap(m);
    for (const QVariantMap &m : maps("businessCenters"))
        d.businessCenters << BusinessCenter::fromMap(m);
    d.label = text(reply, "label");
    d.field = text(reply, "field");
    d.reason = text(reply, "reason");
    const QVariant canCreate = reply.value(QStringLiteral("canCreate"));
    // Only a real boolean counts; the text "true" or the number 1 leaves creation switched off.
    d.canCreate = canCreate.metaType().id() == QMetaType::Bool && canCreate.toBool();
    const QVariant scopes = reply.value(QStringLiteral("missingScopes"));
    if (scopes.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant &s : scopes.toList())
            d.missingScopes << anyText(s).value_or(QString());
    }
    return d;
}
