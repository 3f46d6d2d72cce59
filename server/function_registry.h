#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace server {

// The named server functions the local workspace server answers, filled by each feature.
class FunctionRegistry {
public:
    using Handler = std::function<QVariant(const QVariant &data)>;

    void add(const QString &name, Handler handler);
    bool contains(const QString &name) const { return m_handlers.contains(name); }
    const Handler *find(const QString &name) const;

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace server
