#pragma once

#include "src/features/settings/models/ai_usage.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

class FirebaseServices;

// A failed key call, with the sentence the panel shows.
class AgentKeyException : public std::runtime_error {
public:
    explicit AgentKeyException(const QString &sentence);
    const QString &sentence() const { return m_sentence; }

private:
    QString m_sentence;
};

// The client of the organisation's own provider key: its status, saving (the server checks the
// key with the provider first) and removal. A server refusal becomes an AgentKeyException with
// the server's message ("Something went wrong. Please try again." when blank); reading failures
// and other errors pass through. Nothing is retried.
class AgentKeyService {
public:
    explicit AgentKeyService(FirebaseServices &fb) : m_fb(fb) {}

    QCoro::Task<AgentKeyStatus> status(QString organisationId);
    // The key's last four characters as the server kept them; none when it sent none.
    QCoro::Task<std::optional<QString>> setKey(QString apiKey, QString organisationId);
    QCoro::Task<> removeKey(QString organisationId);

    // The exception for a call's failure: a server refusal mapped, anything else unchanged.
    static std::exception_ptr mapFailure(std::exception_ptr failure);

private:
    QCoro::Task<QVariant> call(QString name, QVariantMap request);
    FirebaseServices &m_fb;
};
