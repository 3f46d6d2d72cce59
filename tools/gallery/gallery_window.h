#pragma once

#include <QWidget>

class BriskoSelect;

// Every design-kit component in its states, the light theme on the left and the dark on the right.
class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    explicit GalleryWindow(QWidget *parent = nullptr);

    // Opens the select menus of both halves (for the PNG).
    void openMenus();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<BriskoSelect *> m_menuSelects;
    bool m_menusOpened = false;
};
