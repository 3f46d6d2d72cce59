#pragma once

#include <QHash>
#include <QString>

// The invitation addresses typed and not yet sent, by organisation, for the run of the program.
// The members screen that goes (another settings group, another section, a reload of its lists)
// leaves its address here, and the next members screen of that organisation shows it again.
class InviteDrafts {
public:
    QString find(const QString &organisationId) const { return m_drafts.value(organisationId); }
    // An empty address forgets the draft.
    void keep(const QString &organisationId, const QString &address)
    {
        if (address.isEmpty())
            m_drafts.remove(organisationId);
        else
            m_drafts.insert(organisationId, address);
    }

private:
    QHash<QString, QString> m_drafts;
};
