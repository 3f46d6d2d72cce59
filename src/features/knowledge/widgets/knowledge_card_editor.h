#pragma once

#include "src/features/knowledge/models/knowledge_card.h"
#include "src/features/knowledge/widgets/knowledge_dialog.h"

#include <QCoroTask>

#include <optional>

class BriskoSelect;
class BriskoTextField;
class QAbstractButton;

// Writes a knowledge card by hand, or edits one (a suggestion or an accepted card): title,
// category, what the AI should remember and "Always apply". Saving always leaves an accepted card.
class KnowledgeCardEditor : public KnowledgeDialog {
    Q_OBJECT
public:
    KnowledgeCardEditor(KnowledgeController &controller, QString projectId, std::optional<KnowledgeCard> existing,
                        QWidget *host);

    // Opens the editor; true after a successful save, false when closed otherwise.
    static QCoro::Task<bool> show(QWidget *host, KnowledgeController &controller, QString projectId,
                                  std::optional<KnowledgeCard> existing = std::nullopt);

    BriskoTextField *titleField() const { return m_title; }
    BriskoTextField *summaryField() const { return m_summary; }
    BriskoSelect *categorySelect() const { return m_category; }
    QAbstractButton *alwaysApplySwitch() const { return m_pinned; }
    KnowledgeCategory category() const { return m_chosen; }

protected:
    void submit() override;
    QWidget *focusOnOpen() const override;
    // Title or text other than the card's own (a new card's: empty).
    bool holdsEdits() const override;

private:
    QCoro::Task<> save(QString title, QString summary);

    QString m_projectId;
    std::optional<KnowledgeCard> m_existing;
    BriskoTextField *m_title;
    BriskoTextField *m_summary;
    BriskoSelect *m_category;
    QAbstractButton *m_pinned;
    KnowledgeCategory m_chosen;
};
