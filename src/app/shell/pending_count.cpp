#include "src/app/shell/pending_count.h"

PendingCount::PendingCount(PendingCountWatch watch, QObject *parent)
    : QObject(parent)
    , m_watch(std::move(watch))
{
}

void PendingCount::setProject(const std::optional<QString> &projectId)
{
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    m_registration = {};
    // A new project starts from nothing: the previous client's count never shows for it.
    setCount(0);
    if (!projectId || !m_watch)
        return;
    m_registration = m_watch(
        *projectId, [this](int count) { setCount(count); }, [this] { setCount(0); });
}

void PendingCount::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged(count);
}
