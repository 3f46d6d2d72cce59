#pragma once

#include "cloud/cloud_error.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace cloud {

// Attestation tokens that tell the server functions the call comes from this application.
// Getting one may fail (cloud::Error); callers then go on without it.
class AppCheck : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppCheck() override;

    // A cached token until it comes close to its expiry, then a new one.
    virtual QCoro::Task<QString> token(bool forceRefresh = false) = 0;
};

} // namespace cloud
