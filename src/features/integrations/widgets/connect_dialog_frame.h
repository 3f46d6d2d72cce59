#pragma once

#include "src/core/ads/ad_platform.h"

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

// The frame of the connection dialogs: it covers the window with a barrier, and shows a card
// with the platform's logo badge and the title, a 460-wide content column and a row of actions.
// A click on the barrier or Escape closes it; finished() is emitted once when it closes.
class ConnectDialogFrame : public QWidget {
    Q_OBJECT
public:
    ConnectDialogFrame(AdPlatform platform, const QString &title, QWidget *host);
    ~ConnectDialogFrame() override;

    QVBoxLayout *content() const { return m_content; }
    QHBoxLayout *actions() const { return m_actions; }
    QWidget *card() const { return m_card; }

    void open();
    void close();
    bool isOpen() const { return m_open; }

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_card;
    QVBoxLayout *m_content;
    QHBoxLayout *m_actions;
    bool m_open = false;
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
