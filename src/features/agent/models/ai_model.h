#pragma once

#include <QList>
#include <QString>

// A model the user may pick for the agent.
struct AiModel {
    QString id;
    QString label;
    QString shortLabel;
    QString vendor;
    QString description;
    QString hint;
    int costTier = 0;
    bool isAuto = false;

    // The fixed list, "auto" first.
    static const QList<AiModel> &values();
    // The first automatic model of the list ("auto").
    static const AiModel &defaultModel();

    bool operator==(const AiModel &other) const { return id == other.id; }
};
