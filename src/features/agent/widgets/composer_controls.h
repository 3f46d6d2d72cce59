#pragma once

#include "src/features/agent/models/ai_model.h"
#include "src/features/integrations/models/integration.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class PopoverRow;
class QVBoxLayout;

namespace composer_keys {
// A key-down of Enter or of the keypad's Enter.
bool isEnter(const QKeyEvent *event);
// Down and Up (also held) move the cursor with wrapping; none for other keys or no rows.
std::optional<int> step(const QKeyEvent *event, int cursor, int count);
} // namespace composer_keys

// The small text button of the composer's row (Context, account, model, usage): 24 high, its
// label cut with an ellipsis, a soft fill on hover; inert without an action.
class ComposerTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ComposerTextButton(const QString &text = {}, QWidget *parent = nullptr);

    void setIconName(const QString &icon);
    void setLogo(const QPixmap &logo);
    // Replaces the label with a custom widget (the usage ring and percentage).
    void setLabelWidget(QWidget *label);
    void setOnTap(std::function<void()> onTap);
    bool isInert() const { return !m_onTap; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_icon;
    QPixmap m_logo;
    QWidget *m_labelWidget = nullptr;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// The round send button: the send icon, or a stop square while a turn is being sent.
class SendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendButton(QWidget *parent = nullptr);
    void setState(bool busy, bool hasText, bool canSend);
    bool isBusy() const { return m_busy; }
    bool isActive() const { return m_busy || (m_hasText && m_canSend); }
    QSize sizeHint() const override { return {30, 30}; }

signals:
    void sendRequested();
    void stopRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_busy = false;
    bool m_hasText = false;
    bool m_canSend = false;
    bool m_hovered = false;
};

// The model menu: the four models, their hints and cost bars; Up, Down, Enter and Escape.
class ModelMenu : public QWidget {
    Q_OBJECT
public:
    ModelMenu(QString selectedId, std::function<void(const AiModel &)> onSelect, std::function<void()> close,
              QWidget *parent = nullptr);
    int cursor() const { return m_cursor; }
    // "Cost varies" for tier 0, else "Cost 2 of 3".
    static QString costLabel(int tier);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void choose(int index);
    void refresh();

    QString m_selectedId;
    std::function<void(const AiModel &)> m_onSelect;
    std::function<void()> m_close;
    QList<PopoverRow *> m_rows;
    int m_cursor = 0;
};

// The account menu: a search line, "All accounts" and the connected accounts by platform.
class AccountMenu : public QWidget {
    Q_OBJECT
public:
    AccountMenu(QList<Integration> integrations, std::optional<Integration> selected,
                std::function<void(const std::optional<Integration> &)> onSelect, std::function<void()> close,
                QWidget *parent = nullptr);

    // "··6789": the last four digits of the id (or of the id itself when it has fewer).
    static QString shortId(const QString &accountId);
    // The selectable rows for a search: none for "All accounts", then the matches by platform.
    static QList<std::optional<Integration>> rowsFor(const QList<Integration> &integrations, const QString &query);

    QLineEdit *search() const { return m_search; }
    int highlighted() const { return m_highlighted; }
    QString emptyText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    QList<Integration> m_integrations;
    std::optional<Integration> m_selected;
    std::function<void(const std::optional<Integration> &)> m_onSelect;
    std::function<void()> m_close;
    QLineEdit *m_search;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<std::optional<Integration>> m_rowsData;
    QList<PopoverRow *> m_rows;
    int m_highlighted = 0;
};
