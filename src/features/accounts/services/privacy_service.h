#pragma once

#include <QCoroTask>
#include <QVariantMap>

#include <chrono>

class FirebaseServices;

// The signed-in user's rights over their own data, through two server functions. Neither request
// names the user: the server takes the caller from the identity token. Catches nothing.
class PrivacyService {
public:
    static constexpr std::chrono::seconds kDeleteAccountTimeout{300};

    explicit PrivacyService(FirebaseServices &fb) : m_fb(fb) {}

    // "deleteAccount" with {confirm: true}; does not sign out (the caller does that afterwards).
    QCoro::Task<> deleteAccount();
    // "exportMyData": a copy of the answer's top-level entries. An answer that is not a map fails
    // with ResponseFormatError.
    QCoro::Task<QVariantMap> exportMyData();

private:
    FirebaseServices &m_fb;
};
