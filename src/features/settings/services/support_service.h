#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

class FirebaseServices;

// A support request waiting on its payment.
struct SupportRequestDraft {
    QString requestId; // empty when the server sent none
    QString url;       // the payment page; empty when the server sent none
};

// A failed support step, with the sentence the panel shows.
class SupportException : public std::runtime_error {
public:
    explicit SupportException(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Opens paid founder support for an organisation ("createSupportRequest") and hands the payment
// page to the browser.
class SupportService {
public:
    explicit SupportService(FirebaseServices &fb) : m_fb(fb) {}

    // A server refusal becomes a SupportException with its message (trimmed), or "Could not
    // start the request. Please try again." when it has none; other errors pass unchanged.
    QCoro::Task<SupportRequestDraft> createRequest(QString organisationId, QString subject, QString message);
    // Opens the https payment page in the browser; SupportException when nothing was opened.
    static void openUrl(const QString &url);

private:
    FirebaseServices &m_fb;
};
