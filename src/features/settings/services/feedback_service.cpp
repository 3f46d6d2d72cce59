#include "src/features/settings/services/feedback_service.h"

#include "src/core/firebase/firebase_services.h"

namespace feedback {

QCoro::Task<> add(FirebaseServices &fb, QVariantMap document)
{
    co_await fb.feedback().add(std::move(document));
}

} // namespace feedback
