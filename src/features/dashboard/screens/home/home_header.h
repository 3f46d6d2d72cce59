#pragma once

#include "src/features/dashboard/controllers/dash_data.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class BriskoSegmented;
class DashButton;
class DashIconButton;
class DsText;
#include "src/features/dashboard/screens/home/home_menu.h"

// The pill inside the compare button: on with its knob at the right, animated over 120 ms.
class CompareSwitch : public QWidget {
    Q_OBJECT
public:
    explicit CompareSwitch(bool on, QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    qreal knob() const { return m_knob; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on;
    qreal m_knob;
    class QVariantAnimation *m_anim;
};

// The menu of the platform filter: one row per platform (tick box, logo, label, "Only" while
// hovered), a divider and "Show all". Rows toggle without closing the menu.
class PlatformFilterMenu : public QWidget {
    Q_OBJECT
public:
    PlatformFilterMenu(HomeDashboardController &controller, QList<AdPlatform> available, QWidget *parent = nullptr);
    QList<HomeMenuRow *> rows() const { return m_rows; }
    HomeMenuRow *showAll() const { return m_showAll; }
    void refresh();

private:
    HomeDashboardController &m_controller;
    QList<AdPlatform> m_available;
    QList<HomeMenuRow *> m_rows;
    HomeMenuRow *m_showAll = nullptr;
};

// The home page's header: the client's name and meta line, the range switch, the compare button,
// the platform filter, "Edit dashboard" and the More menu.
class HomeHeader : public QWidget {
    Q_OBJECT
public:
    HomeHeader(std::function<void()> openSettings, QWidget *parent = nullptr);
    void setData(const QString &name, const QString &description, const DashData &data);

    DsText *title() const { return m_title; }
    DsText *meta() const { return m_meta; }
    BriskoSegmented *range() const { return m_range; }
    DashButton *compareButton() const { return m_compare; }
    CompareSwitch *compareSwitch() const { return m_switch; }
    DashButton *filterButton() const { return m_filter; }
    DashButton *editButton() const { return m_edit; }
    DashIconButton *moreButton() const { return m_more; }
    HomePopup *filterMenu() const { return m_filterMenu; }
    HomePopup *moreMenu() const { return m_moreMenu; }

    HomePopup *toggleFilterMenu();
    HomePopup *toggleMoreMenu();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply);
    QList<QWidget *> controls() const;

    std::function<void()> m_openSettings;
    DashData m_data;
    DsText *m_title = nullptr;
    DsText *m_meta = nullptr;
    BriskoSegmented *m_range = nullptr;
    DashButton *m_compare = nullptr;
    CompareSwitch *m_switch = nullptr;
    DashButton *m_filter = nullptr;
    QWidget *m_logos = nullptr;
    DashButton *m_edit = nullptr;
    DashIconButton *m_more = nullptr;
    QPointer<HomePopup> m_filterMenu;
    QPointer<HomePopup> m_moreMenu;
    QPointer<PlatformFilterMenu> m_filterList;
};
