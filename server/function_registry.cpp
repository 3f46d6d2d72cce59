/*
 * Stores handlers by name and gives them checked access to their call. requireCaller() and
 * dataMap() throw FunctionError instead of returning blanks, so a handler can use their results
 * directly.
 */
#include "server/function_registry.h"

#include "server/function_error.h"

namespace server {

QVariant deferCall(QFuture<std::function<QVariant()>> work)
{
    // Wrapping the future in a QVariant lets a deferring handler keep the same return type as any
    // other.
    return QVariant::fromValue(DeferredCall{std::move(work)});
}

const Caller &CallContext::requireCaller() const
{
    if (!caller)
        throw FunctionError(QStringLiteral("unauthenticated"), QStringLiteral("You must be signed in."));
    return *caller;
}

QVariantMap CallContext::dataMap() const
{
    if (data.typeId() != QMetaType::QVariantMap)
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("The request data must be an object."));
    return data.toMap();
}

void FunctionRegistry::add(const QString &name, Handler handler, Access access, LongTexts longTexts)
{
    m_entries.insert(name, Entry{std::move(handler), access, longTexts});
}

const FunctionRegistry::Entry *FunctionRegistry::find(const QString &name) const
{
    const auto it = m_entries.constFind(name);
    // The pointer aims into the hash, so a later add() may invalidate it.
    return it == m_entries.constEnd() ? nullptr : &*it;
}

} // namespace server
