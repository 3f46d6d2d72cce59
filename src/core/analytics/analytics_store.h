#pragma once

#include <QCoroTask>
#include <QString>

// The two persistent values of analytics in the local store "analytics": the on/off switch
// ("enabled", on unless it reads exactly "false") and the installation's anonymous client id.
class AnalyticsStore {
public:
    static inline const QString kStore = QStringLiteral("analytics");

    static QCoro::Task<bool> enabled();
    static QCoro::Task<> setEnabled(bool enabled);
    // The stored id, or a new one (written before it is returned) when it is missing or empty.
    static QCoro::Task<QString> clientId();

    // "<31-bit random number>.<Unix seconds>"
    static QString newClientId();
};
