#pragma once

#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class BriskoBusyLabel;
class BriskoButton;
class DsText;
class FirebaseServices;

// Announces the coming Brisko mobile app and lets the user ask to be told when it is ready.
// Asking writes a small note into the user's own document in `users` (a merge that touches only
// `mobileInterest`, with the server's time); nothing else happens. It opens over the window of
// its anchor and deletes itself when it closes.
class MobileComingSoonDialog : public ModalOverlay {
    Q_OBJECT
public:
    enum class Notify { idle, busy, done, failed };

    // Opens the dialog for the organisation the shell shows (none: "Get notified" stays off).
    static MobileComingSoonDialog *open(QWidget *anchor, FirebaseServices &firebase,
                                        std::optional<QString> organisationId);

    MobileComingSoonDialog(QWidget *anchor, FirebaseServices &firebase, std::optional<QString> organisationId);

    Notify state() const { return m_state; }
    BriskoButton *notifyButton() const { return m_notify; }
    BriskoButton *notNowButton() const { return m_notNow; }
    BriskoButton *doneButton() const { return m_done; }
    DsText *statusLine() const { return m_status; }

    // Starts the request when "Get notified" is offered.
    void requestNotify();

private:
    QCoro::Task<> runNotify(std::optional<QString> organisationId);
    void setState(Notify state);

    FirebaseServices &m_firebase;
    std::optional<QString> m_organisationId;
    Notify m_state = Notify::idle;
    DsText *m_status = nullptr;
    BriskoButton *m_notify = nullptr;
    BriskoBusyLabel *m_spinner = nullptr;
    BriskoButton *m_notNow = nullptr;
    BriskoButton *m_done = nullptr;
};
