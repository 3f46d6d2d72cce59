#pragma once

#include <QString>
#include <QVariantMap>

#include <chrono>

namespace server {

struct CallContext;
class FunctionRegistry;

// A browser connection's completion that passed every local check.
struct AcceptedOAuthReturn {
    QString stateId;
    QString uid;
    QString projectId;
    QString platform; // as the state document names it
    QString code;
};

// The local checks of "completeOAuthConnection": the state document exists, belongs to the
// caller, is unused and younger than `maxAge`; the caller is a member of the project's
// organisation; and the SHA-256 of the verifier equals the stored `verifierHash`. The state is
// then used up. Each failed check throws FunctionError with a sentence for the user.
AcceptedOAuthReturn acceptOAuthReturn(const CallContext &call, std::chrono::seconds maxAge = std::chrono::seconds(900));

// The sentence of every connection function that needs the ad platforms or Shopify.
QString hostedConnectionSentence();

// "completeOAuthConnection" (local checks, then "failed-precondition": the code exchange needs
// the ad platform) and the functions this workspace refuses: the five campaign syncs,
// "createShopifyLinkCode" and "getTikTokCapabilityGaps".
void registerIntegrationFunctions(FunctionRegistry &registry);

} // namespace server
