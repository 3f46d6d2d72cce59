#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractButton>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QVariantAnimation;

// What a chat's menu shows and does; the row fills it in when the menu opens.
struct ChatMenuModel {
    QString title;            // the chat's title, named by the delete confirmation
    QString organisationName;
    bool pinned = false;
    bool unread = false;
    // The chat's platform keys; none while they are being looked up.
    std::function<std::optional<QStringList>()> platforms;
    std::function<void()> togglePin, openInDock, rename, markRead, remove;
};

namespace chat_menu {
// The platforms named by the keys: exact wire ids only, each once, in the order of its first key.
QList<AdPlatform> platformsOf(const QStringList &keys);
// Whether an entry shows the focus ring: it is current and the keyboard made it so.
bool showsRing(const QWidget *entry);
} // namespace chat_menu

// One entry of the chat menu: a 14-pixel glyph and a 13-pixel label, 32 high, filled while current.
class ChatMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    ChatMenuItem(const QString &iconName, const QString &label, bool danger, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {200, 32}; }
    // The entry the menu's pointer and keyboard are on, the one filled.
    bool isCurrent() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    bool m_danger;
};

// The chat's menu over the whole window: the kit's overlay with a clear barrier, and the
// 232-pixel card placed next to its anchor. As every overlay it holds the window (no window
// shortcut acts while it is open), keeps the keyboard inside, closes on Escape or a click beside
// the card, and gives the keyboard back where it was when it closes. It takes the keyboard itself
// as it opens: the arrows and Tab walk its entries, Return or Space chooses. Each opening starts
// with the entries; "Delete chat" turns the card into the confirmation.
class ChatMenuOverlay : public ModalOverlay {
    Q_OBJECT
public:
    // Over `owner`'s window, `anchor` in the window's coordinates. The keyboard goes back to
    // `owner` when the control it came from is gone by the time the menu closes.
    ChatMenuOverlay(QWidget *owner, const QRectF &anchor, ChatMenuModel model);

    void dismiss() override;

    bool isConfirming() const { return m_confirming; }
    // The entry with that label, if shown.
    QAbstractButton *entry(const QString &label) const;
    // Looks the platforms up again (the rail's state changed).
    void refreshPlatforms();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void layoutCard() override;

private:
    // The entries the keyboard can reach (the confirmation's buttons while it shows), in reading
    // order.
    QList<QAbstractButton *> entries() const;
    // Puts the keyboard on the entry an arrow, Home or End reaches.
    bool moveKeyboard(int key);
    // The pointer over an entry makes it the current one (see eventFilter).
    void followPointer(QAbstractButton *entry);
    void buildEntries();
    void buildConfirmation();
    void clearCard();

    QPointer<QWidget> m_owner;
    ChatMenuModel m_model;
    QRectF m_anchor;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_platforms = nullptr;
    bool m_confirming = false;
    qreal m_enter = 1; // 0..1 of the entrance
    QVariantAnimation *m_entrance = nullptr;
};
