#include "cloud/auth.h"

namespace cloud {

Auth::~Auth() = default;

} // namespace cloud
