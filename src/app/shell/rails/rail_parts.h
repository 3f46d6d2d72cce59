#pragma once

#include "src/app/shell/rails/section_rail.h"

#include <QWidget>

#include <memory>

class ComposerPopover;
class ShellScope;
class QFrame;

// A 1-pixel line across the client rail, in the outline-variant colour.
class RailDivider : public QWidget {
    Q_OBJECT
public:
    explicit RailDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The organisation box at the top of the client rail; a click, Return or Space opens the list of
// the user's organisations, and choosing one switches to it.
class OrganisationSelector : public QWidget {
    Q_OBJECT
public:
    explicit OrganisationSelector(ShellScope &scope, QWidget *parent = nullptr);
    ~OrganisationSelector() override;
    void refresh();
    // Opens the list (as a click does); null when it could not open.
    QWidget *openMenu();
    // The open list, else null.
    QWidget *menu() const;

    QSize sizeHint() const override { return {200, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF box() const;

    ShellScope &m_scope;
    std::shared_ptr<ComposerPopover> m_menu;
    bool m_hovered = false;
};

// The foot of the client rail: the user's avatar and name, the two utility buttons, and the
// organisation and settings buttons.
class RailFooter : public QWidget {
    Q_OBJECT
public:
    RailFooter(ShellScope &scope, SectionRailServices &services, QWidget *parent = nullptr);
    void refresh();
    QString name() const { return m_name; }
    // The name shown for a user: the display name, else the e-mail, else "Brisko user".
    static QString displayName(const QString &displayName, const QString &email);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShellScope &m_scope;
    QString m_name;
    QWidget *m_buttons = nullptr;
};
