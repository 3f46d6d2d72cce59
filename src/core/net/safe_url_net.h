#pragma once

#include "src/core/net/safe_url.h"

class QObject;

// What the network library provides for safe_url (cloud/net_module.h): the program's
// fetch(), newClient(), clientObject() and clients' deletion call these.
namespace safe_url::net {

struct Entries {
    QCoro::Task<FetchResult> (*fetch)(QNetworkAccessManager &client, QUrl url, FetchLimits limits);
    QNetworkAccessManager *(*newClient)(QObject *parent);
    void (*deleteClient)(QNetworkAccessManager *client);
    QObject *(*clientObject)(QNetworkAccessManager *client);
};

// The library's table, looked up once (loading the library the first time).
const Entries &entries();

} // namespace safe_url::net
