#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

// The frame of the connection dialogs, inside the window they open over: the platform's logo
// badge and the title, a 460-wide content column and a row of actions on a card. A click beside
// the card or Escape closes it; closed() is emitted once, and the frame deletes itself after.
class ConnectDialogFrame : public ModalOverlay {
    Q_OBJECT
public:
    ConnectDialogFrame(AdPlatform platform, const QString &title, QWidget *host);

    QVBoxLayout *content() const { return m_content; }
    QHBoxLayout *actions() const { return m_actions; }

    void open();
    void close() { ModalOverlay::close(); }

protected:
    void layoutCard() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *m_content;
    QHBoxLayout *m_actions;
};

// The platform's logo on a round badge tinted with its brand colour.
class PlatformLogoBadge : public QWidget {
    Q_OBJECT
public:
    // `tile` is the badge's side; `logo` the logo's; `round` false gives a rounded square.
    PlatformLogoBadge(AdPlatform platform, int tile, int logo, bool round, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdPlatform m_platform;
    int m_logo;
    bool m_round;
};
