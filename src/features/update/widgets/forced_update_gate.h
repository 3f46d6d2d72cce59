#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class UpdateCard;
class UpdateController;
class WindowButtons;

// Stands between the root view and its page. A required update blocks the whole window behind
// a dimmed layer with the update card in its centre: the page takes no pointer input and no
// keyboard focus. An optional update floats the card in the bottom right corner while the page
// stays usable. Otherwise the page alone. Follows the controller on every change.
//
// The block never takes the window itself from the user: a strip along the top, over the dim,
// keeps the frameless window's drag area and its minimise, maximise and close buttons working
// (where the page's own title bar has them), so the window can still be moved and closed while
// the update downloads.
class ForcedUpdateGate : public QWidget {
    Q_OBJECT
public:
    // Without a controller the page is shown as it is. An empty box stands in for no page.
    ForcedUpdateGate(QWidget *page, UpdateController *controller, QWidget *parent = nullptr);

    static constexpr int narrowWidth = 600;

    QWidget *page() const { return m_page; }
    UpdateCard *card() const { return m_card; }
    QWidget *blocker() const { return m_blocker; }
    // The strip of the window's own controls shown over the dim while the gate blocks.
    QWidget *frameStrip() const { return m_frame; }
    WindowButtons *frameButtons() const { return m_frameButtons; }

    // The strip's height and button size: those of the title bars of the pages behind, so the
    // live buttons sit over their dimmed twins.
    static constexpr int frameHeight = 38;
    static constexpr int frameButtonSize = 28;
    bool blocking() const;

    // What closes the application after the installer has started (600 ms later). Default:
    // the desktop window's destroy.
    void setWindowCloser(std::function<void()> closer) { m_closeWindow = std::move(closer); }

    // Where the card's box goes in a gate of `size` (tested without pixels).
    static QRect cardBox(QSize size, bool required, int cardHeight);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    // While it blocks, no key reaches anything of the window outside the card, not even the
    // application-wide key handlers of the page behind (a campaign page's "/" and Escape).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void relayout();

    UpdateController *m_controller;
    QPointer<QWidget> m_page;
    QWidget *m_blocker = nullptr;
    QWidget *m_frame = nullptr;
    WindowButtons *m_frameButtons = nullptr;
    UpdateCard *m_card = nullptr;
    std::function<void()> m_closeWindow;
    bool m_guardingKeys = false;
};
