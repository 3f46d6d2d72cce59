#pragma once

#include <QCoroTask>
#include <QVariantMap>

class FirebaseServices;

namespace feedback {

// Adds the document to `feedback` under a generated id.
QCoro::Task<> add(FirebaseServices &fb, QVariantMap document);

} // namespace feedback
