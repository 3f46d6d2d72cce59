#pragma once

#include "src/features/knowledge/models/knowledge_card.h"

#include <QWidget>

#include <functional>
#include <memory>

class ComposerPopover;
class DsIconButton;
class WorkspaceSmallButton;

// "Nov 8": a date as the knowledge screens show it.
QString knowledgeShortDate(const QDateTime &dateTime);

// An accepted card in its group: the title (with a pin on pinned cards), the summary in at most
// three lines and who added it when. Under the pointer a "more" button offers Edit, the pin and
// Delete; a click anywhere else edits. From the keyboard the card is a Tab stop: Return opens it,
// the menu key or Shift+F10 offers the menu, and the "more" button follows it in the Tab order.
class KnowledgeTile : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> edit;
        std::function<void(bool pinned)> setPinned;
        std::function<void()> remove;
    };
    KnowledgeTile(const KnowledgeCard &card, Actions actions, QWidget *parent = nullptr);
    ~KnowledgeTile() override;

    const KnowledgeCard &card() const { return m_card; }
    bool isHovered() const { return m_hovered; }
    QWidget *frame() const { return m_frame; }
    DsIconButton *moreButton() const { return m_more; }
    QWidget *pinMark() const { return m_pin; }
    // Opens the menu and returns its rows' labels, in order (for tests).
    QStringList openMenu();
    // Runs the menu entry with that label, as a click would.
    void chooseMenuEntry(const QString &label);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshHover();
    void openMenuFromKeyboard();

    KnowledgeCard m_card;
    Actions m_actions;
    QWidget *m_frame;
    DsIconButton *m_more;
    QWidget *m_pin = nullptr;
    bool m_hovered = false;
    std::shared_ptr<ComposerPopover> m_menu;
};

// A suggestion waiting for review: its area, where it came from and when, the title, the whole
// summary, and "Dismiss", "Edit" and "Remember".
class KnowledgeSuggestionCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> dismiss;
        std::function<void()> edit;
        std::function<void()> remember;
    };
    KnowledgeSuggestionCard(const KnowledgeCard &card, const QString &dimensionLabel, Actions actions,
                            QWidget *parent = nullptr);

    const KnowledgeCard &card() const { return m_card; }
    WorkspaceSmallButton *button(const QString &label) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    KnowledgeCard m_card;
    QWidget *m_frame;
};
