/*
 * Turns the stored documents of found accounts into DiscoveredAccount values. fromDoc() hands id
 * and data to fromMap(), which reads the common texts and then the keys that only Google or
 * LinkedIn have. Wrongly typed texts stop the read with an error that names document and field.
 */
#include "src/features/integrations/models/discovered_account.h"

#include "cloud/firestore.h"

namespace {

// Absent and null both read as an empty text; the id serves only the error message.
QString text(const QString &id, const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() != QMetaType::QString)
        throw DiscoveredAccountReadError(QStringLiteral("found account %1: field \"%2\" holds a %3")
                                             .arg(id, key, QString::fromLatin1(value.typeName()))
                                             .toStdString());
    return value.toString();
}

} // namespace

QString DiscoveredAccount::accountIdKey(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::google: return QStringLiteral("customerId");
    case AdPlatform::tiktok: return QStringLiteral("advertiserId");
    case AdPlatform::shopify: return QStringLiteral("shopDomain");
    // Listed without a default, so a compiler that checks enum switches can point out a new
    // platform here.
    case AdPlatform::meta:
    case AdPlatform::pinterest:
    case AdPlatform::linkedin: break;
    }
    return QStringLiteral("accountId");
}

QString DiscoveredAccount::collectionName(AdPlatform platform)
{
    return toWire(platform) + QStringLiteral("_discovered");
}

DiscoveredAccount DiscoveredAccount::fromMap(AdPlatform platform, const QString &id, const QVariantMap &data)
{
    DiscoveredAccount account;
    account.platform = platform;
    account.id = id;
    account.accountId = text(id, data, accountIdKey(platform));
    account.name = text(id, data, QStringLiteral("name"));
    account.currency = text(id, data, QStringLiteral("currency"));
    if (platform == AdPlatform::google) {
        // Any stored value is accepted: the server may write the manager id as a number.
        const QVariant login = data.value(QStringLiteral("loginCustomerId"));
        if (login.isValid() && !login.isNull()) {
            // A whole number stored as a real is printed through an integer, because a real's own
            // text can take exponent form: 1e10 must read "10000000000", not "1e+10".
            const bool wholeReal = login.typeId() == QMetaType::Double && login.toDouble() == qint64(login.toDouble());
            const QString trimmed = (wholeReal ? QString::number(qint64(login.toDouble())) : login.toString()).trimmed();
            if (!trimmed.isEmpty())
                account.loginCustomerId = trimmed;
        }
    }
    if (platform == AdPlatform::linkedin) {
        // Checked before text() is called, since text() would turn a missing role into "" and the
        // optional would no longer tell absent from empty.
        const QVariant role = data.value(QStringLiteral("role"));
        if (role.isValid() && !role.isNull())
            account.role = text(id, data, QStringLiteral("role"));
    }
    return account;
}

DiscoveredAccount DiscoveredAccount::fromDoc(AdPlatform platform, const cloud::DocumentSnapshot &doc)
{
    return fromMap(platform, doc.id(), doc.data());
}
