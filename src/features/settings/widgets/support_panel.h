#pragma once

#include "src/features/accounts/models/organisation.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

struct SettingsContext;
class BriskoButton;
class BriskoTextField;
class DsText;

// Paid founder support: a subject and a description; "Continue to payment" opens a request for
// the organisation and its payment page in the browser. The request is raised once paid.
class SupportPanel : public QWidget {
    Q_OBJECT
public:
    SupportPanel(SettingsContext &context, Organisation organisation, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> pendingRequestId() const { return m_pendingRequestId; }
    // The pending line as shown ("" when there is none).
    QString pendingLine() const;
    BriskoTextField *subjectField() const { return m_subject; }
    BriskoTextField *messageField() const { return m_message; }
    BriskoButton *submitButton() const { return m_submit; }

    QCoro::Task<> submit();

private:
    void refresh();

    SettingsContext &m_context;
    Organisation m_organisation;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_pendingRequestId;
    BriskoTextField *m_subject = nullptr;
    BriskoTextField *m_message = nullptr;
    DsText *m_errorLine = nullptr;
    DsText *m_pendingLine = nullptr;
    BriskoButton *m_submit = nullptr;
};
