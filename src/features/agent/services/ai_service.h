#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// One agent turn to start.
struct AiCompletionRequest {
    QString projectId;
    QString chatId;
    std::optional<QString> scopeAccountId;
    std::optional<QString> scopePlatform;
    QString prompt;
    QString model;
};

// Sends one prompt to the agent and gives the reply text. Failures are exceptions
// (ServerFunctionError for a refusal of the server).
class AiService {
public:
    virtual ~AiService() = default;
    virtual QCoro::Task<QString> complete(AiCompletionRequest request) = 0;
};
