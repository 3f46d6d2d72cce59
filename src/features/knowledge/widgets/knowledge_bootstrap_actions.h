#pragma once

#include "src/features/knowledge/models/knowledge_bootstrap.h"

#include <QWidget>

#include <functional>

// The five imports as a flowing grid of cards (5 columns from 900 pixels, 3 from 680, 2 from
// 420, else 1; 12 apart); a click on a card calls back with its action.
class KnowledgeBootstrapActions : public QWidget {
    Q_OBJECT
public:
    explicit KnowledgeBootstrapActions(std::function<void(KnowledgeBootstrapAction)> onAction, QWidget *parent = nullptr);

    static int columnsFor(qreal width);
    // The card of an action (for tests and the gallery).
    QWidget *card(KnowledgeBootstrapAction action) const;

private:
    QList<QWidget *> m_cards;
};
