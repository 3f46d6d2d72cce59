#pragma once

#include <QPointer>
#include <QWidget>

class ShellController;

// A page with a secondary rail on the left (the settings page's list) and its body beside it.
// It reports the rail's width to the shell controller after each layout, so the chrome bar can
// line up with it, and releases it when the page goes.
class SubRailScaffold : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `rail` and `body`. Without a controller nothing is reported.
    SubRailScaffold(QWidget *rail, QWidget *body, qreal railWidth, ShellController *shell, QWidget *parent = nullptr);
    ~SubRailScaffold() override;

    qreal shownRailWidth() const { return m_shownRailWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleReport();

    QWidget *m_rail = nullptr;
    QWidget *m_body = nullptr;
    qreal m_railWidth = 0;
    qreal m_shownRailWidth = 0;
    QPointer<ShellController> m_shell;
    bool m_reportScheduled = false;
};
