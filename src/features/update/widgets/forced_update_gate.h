#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class UpdateCard;
class UpdateController;

// Stands between the root view and its page. A required update blocks the whole window behind
// a dimmed layer with the update card in its centre: the page takes no pointer input and no
// keyboard focus. An optional update floats the card in the bottom right corner while the page
// stays usable. Otherwise the page alone. Follows the controller on every change.
class ForcedUpdateGate : public QWidget {
    Q_OBJECT
public:
    // Without a controller the page is shown as it is. An empty box stands in for no page.
    ForcedUpdateGate(QWidget *page, UpdateController *controller, QWidget *parent = nullptr);

    static constexpr int narrowWidth = 600;

    QWidget *page() const { return m_page; }
    UpdateCard *card() const { return m_card; }
    QWidget *blocker() const { return m_blocker; }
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
    UpdateCard *m_card = nullptr;
    std::function<void()> m_closeWindow;
    bool m_guardingKeys = false;
};
