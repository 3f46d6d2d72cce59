#pragma once

#include "src/features/agent/models/ai_model.h"

#include <QObject>

// The model the agent is asked to use. Not stored: every start begins with "auto".
class ModelSelectionController : public QObject {
    Q_OBJECT
public:
    explicit ModelSelectionController(QObject *parent = nullptr)
        : QObject(parent), m_model(AiModel::defaultModel()) {}

    const AiModel &model() const { return m_model; }
    // Notifies only when the model changes.
    void select(const AiModel &model)
    {
        if (model.id == m_model.id)
            return;
        m_model = model;
        emit changed();
    }

signals:
    void changed();

private:
    AiModel m_model;
};
