#include "cloud/app_check.h"

namespace cloud {

AppCheck::~AppCheck() = default;

} // namespace cloud
