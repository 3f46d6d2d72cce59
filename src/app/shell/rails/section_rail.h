#pragma once

#include "src/app/shell/pending_count.h"
#include "src/app/shell/shell_types.h"

#include "cloud/firestore.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class ShellController;
class ThemeController;
template <typename T>
class Animated;

// What the section entries need besides the shell controller. Absent pieces leave their
// control out: no pending counts without a source, no mobile-app button without an opener.
struct SectionRailServices {
    ShellController &shell;
    ThemeController &theme;
    PendingCountWatch pending;
    std::function<void(QWidget *anchor)> openMobileApp;
};

namespace section_rail {
// The six project sections, in their order.
const QList<ShellSection> &projectSections();
QString label(ShellSection section);
QString iconName(ShellSection section);
// "Home · Ctrl+1" for a section with a shortcut; the label alone otherwise.
QString tooltip(ShellSection section);
// The shortcut's text for the six project sections ("Ctrl+1"), empty for the others.
QString shortcutLabel(ShellSection section);
// Selected: the shell shows the section; Campaigns also while a chat fills the work area.
bool isSelected(const ShellController &shell, ShellSection section);
bool isEnabled(const ShellController &shell, ShellSection section);
} // namespace section_rail

// The number of a project's pending actions: a bare mono figure (inline) or a figure in a
// capsule (pill). Nothing at all (zero size) while the count is 0, before the first count and
// after the stream failed.
class PendingCountBadge : public QWidget {
    Q_OBJECT
public:
    enum class Style { inline_, pill };

    PendingCountBadge(PendingCountWatch source, Style style, QWidget *parent = nullptr);
    ~PendingCountBadge() override;

    // Follows another project (none: no count).
    void setProject(const std::optional<QString> &projectId);
    int count() const { return m_count; }
    QString text() const { return m_count > 0 ? QString::number(m_count) : QString(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setCount(int count);

    Style m_style;
    PendingCount m_pending;
    int m_count = 0;
};

// The shared look of a section entry: hover and press as fills (never a ripple), the
// selection fill moving over 200 ms, glyph and label coloured by selected and enabled.
class SectionEntry : public QAbstractButton {
    Q_OBJECT
public:
    SectionEntry(SectionRailServices &services, ShellSection section, QWidget *parent = nullptr);
    ~SectionEntry() override;

    ShellSection section() const { return m_section; }
    bool isSelected() const { return m_selected; }
    PendingCountBadge *pendingCount() const { return m_count; }
    // The fill under the entry right now (transparent for none).
    QColor currentFill() const;
    QColor contentColor() const;

protected:
    void paintFill(QPainter &p, qreal radius);
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void follow();

    SectionRailServices &m_services;
    ShellSection m_section;
    PendingCountBadge *m_count = nullptr;
    bool m_selected = false;
    bool m_hovered = false;
    std::unique_ptr<Animated<QColor>> m_selection;
};

// A square button with the section's glyph (16 pixels above size 30, else 14) and the pending
// count pinned at its top right; its tooltip names the section and its shortcut.
class SectionIconButton : public SectionEntry {
    Q_OBJECT
public:
    SectionIconButton(SectionRailServices &services, ShellSection section, int size, QWidget *parent = nullptr);
    int glyphSize() const { return m_size > 30 ? 16 : 14; }
    QSize sizeHint() const override { return {m_size, m_size + 2}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_size;
};

// One row of the section list: glyph, label, pending count and the shortcut hint.
class SectionRow : public SectionEntry {
    Q_OBJECT
public:
    SectionRow(SectionRailServices &services, ShellSection section, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// A square utility button: a glyph in the muted colour and its label as tooltip.
class RailIconButton : public QAbstractButton {
    Q_OBJECT
public:
    RailIconButton(const QString &iconName, const QString &label, int size, std::function<void()> action,
                   QWidget *parent = nullptr);
    int glyphSize() const { return m_size > 30 ? 16 : 14; }
    QSize sizeHint() const override { return {m_size, m_size + 2}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_iconName;
    int m_size;
    bool m_hovered = false;
};

// "Brisko mobile app" and "Light / dark", packed along an axis.
class RailUtilityButtons : public QWidget {
    Q_OBJECT
public:
    RailUtilityButtons(SectionRailServices &services, Qt::Orientation axis, int size, QWidget *parent = nullptr);
};

// The client rail's list of the six project sections: one Tab stop (the selected section's row,
// or the row the arrows last went to), Up, Down, Home and End move between the rows, and Return
// or Space opens the row's section. No stop while no client is selected.
class SectionList : public QWidget {
    Q_OBJECT
public:
    explicit SectionList(SectionRailServices &services, QWidget *parent = nullptr);
    SectionRow *row(ShellSection section) const;
    // The row Tab stops at, or null.
    SectionRow *tabStop() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setTabStop(SectionRow *stop);
    void followSelection();

    SectionRailServices &m_services;
    QList<SectionRow *> m_rows;
};

// The 48-pixel column that stands in for the hidden client rail: the section glyphs, the two
// utility buttons, and the organisation and settings buttons at its foot.
class SectionRail : public QWidget {
    Q_OBJECT
public:
    explicit SectionRail(SectionRailServices services, QWidget *parent = nullptr);
    SectionIconButton *button(ShellSection section) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SectionRailServices m_services;
    QList<SectionIconButton *> m_buttons;
};
