#include "server/function_registry.h"

namespace server {

void FunctionRegistry::add(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

const FunctionRegistry::Handler *FunctionRegistry::find(const QString &name) const
{
    const auto it = m_handlers.constFind(name);
    return it == m_handlers.constEnd() ? nullptr : &*it;
}

} // namespace server
