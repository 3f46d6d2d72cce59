#pragma once

#include "src/features/studio/models/studio_enums.h"

#include <QList>
#include <QWidget>

#include <optional>

class StudioComposerController;
class StudioTap;
class QHBoxLayout;

// The stage's toolbar: the ratio tabs, the Compare, Mockup and Safe zones toggles and the zoom
// group. Everything follows the controller; the stage calls sync() with the frame's width, which
// gives the zoom percentage.
class StudioStageToolbar : public QWidget {
    Q_OBJECT
public:
    explicit StudioStageToolbar(StudioComposerController &controller, QWidget *parent = nullptr);
    void sync(int frameWidth);

    QList<StudioTap *> tabs() const { return m_tabs; }
    StudioTap *compareToggle() const { return m_toggles[0]; }
    StudioTap *mockupToggle() const { return m_toggles[1]; }
    StudioTap *safeZonesToggle() const { return m_toggles[2]; }
    StudioTap *zoomOut() const { return m_zoomOut; }
    StudioTap *zoomIn() const { return m_zoomIn; }
    StudioTap *percentage() const { return m_percent; }
    int percent() const { return m_percentValue; }
    // The ratio tabs' strip: the tabs that do not fit scroll into it with the wheel (either
    // direction), a touchpad's sideways swipe or the arrow at an end with tabs beyond it.
    QWidget *tabStrip() const { return m_tabStrip; }
    // The arrows at the strip's ends, shown while tabs lie beyond them.
    QWidget *tabsBackArrow() const { return m_tabsBack; }
    QWidget *tabsOnArrow() const { return m_tabsOn; }
    QString percentText() const { return m_percentText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildTabs(const QList<StudioRatio> &ratios);
    void place();
    // Scrolls the tabs so that the span (in the row's unscrolled pixels) is in sight.
    void revealTab(int left, int right);
    void scrollTabs(int direction);

    StudioComposerController &m_controller;
    QWidget *m_tabStrip;
    QWidget *m_tabsBack;
    QWidget *m_tabsOn;
    int m_tabsWidth = 0; // the whole row of tabs
    QList<StudioTap *> m_tabs;
    QList<StudioRatio> m_tabRatios;
    StudioTap *m_toggles[3];
    StudioTap *m_zoomOut;
    StudioTap *m_percent;
    StudioTap *m_zoomIn;
    int m_tabScroll = 0;                    // how far the tabs are scrolled to the left
    std::optional<StudioRatio> m_scrolledFor; // the shown ratio the scroll last followed
    int m_percentValue = 100;
    QString m_percentText; // what the percentage says where there is room for all of it
    bool m_zoomed = false;
    bool m_narrow = false;
};
