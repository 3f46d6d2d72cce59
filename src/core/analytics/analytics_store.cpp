/*
 * Reads and writes the switch and the client id through the local store and keeps no copy in
 * memory, so each call goes to the store.
 */
#include "src/core/analytics/analytics_store.h"

#include "src/core/storage/local_store.h"

#include <QDateTime>
#include <QRandomGenerator>

QCoro::Task<bool> AnalyticsStore::enabled()
{
    co_return co_await LocalStore(kStore).readBool(QStringLiteral("enabled"), true);
}

QCoro::Task<> AnalyticsStore::setEnabled(bool enabled)
{
    co_await LocalStore(kStore).writeBool(QStringLiteral("enabled"), enabled);
}

QCoro::Task<QString> AnalyticsStore::clientId()
{
    const std::optional<QString> stored = co_await local_store::read(kStore, QStringLiteral("clientId"));
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString id = newClientId();
    co_await local_store::write(kStore, QStringLiteral("clientId"), id);
    co_return id;
}

QString AnalyticsStore::newClientId()
{
    quint32 mixed = 0;
    // Each draw is below 2^30 and XOR sets no higher bit, so the number has at most ten digits.
    for (int i = 0; i < 4; ++i)
        mixed = (mixed ^ QRandomGenerator::system()->bounded(quint32(1) << 30)) & 0x7FFFFFFF;
    return QString::number(mixed) + QLatin1Char('.')
        + QString::number(QDateTime::currentSecsSinceEpoch());
}
