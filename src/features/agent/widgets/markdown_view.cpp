#include "src/features/agent/widgets/markdown_view.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

MarkdownView::MarkdownView(const QString &text, StyleFn style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(std::move(style))
{
    if (!m_style)
        m_style = [](const Theme &theme) { return theme.text.bodyMedium; };
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void MarkdownView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_anchor = m_cursor = {};
    m_tableOffsets.clear();
    updateGeometry();
    update();
}

void MarkdownView::setTables(MarkdownLayout::Tables tables)
{
    if (tables == m_tables)
        return;
    m_tables = tables;
    m_tableOffsets.clear();
    updateGeometry();
    update();
}

std::shared_ptr<const MarkdownLayout> MarkdownView::layoutFor(int width) const
{
    const Theme &theme = AppTheme::of(this);
    return MarkdownLayout::cached(m_text, std::max(1, width), theme, m_style(theme), m_tables);
}

const MarkdownLayout &MarkdownView::currentLayout() const
{
    m_layout = layoutFor(width());
    return *m_layout;
}

int MarkdownView::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width)->height()));
}

QSize MarkdownView::sizeHint() const
{
    const int w = width() > 1 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize MarkdownView::minimumSizeHint() const { return {40, 0}; }

void MarkdownView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const Theme &theme = AppTheme::of(this);
    QColor selection = theme.scheme.primary;
    selection.setAlphaF(0.25);
    currentLayout().paint(painter, QPointF(0, 0), m_tableOffsets, m_anchor, m_cursor, selection, event->rect());
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_anchor = m_cursor = {};
}

void MarkdownView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_anchor = m_cursor = currentLayout().hitTest(event->position(), m_tableOffsets);
    update();
}

void MarkdownView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_anchor.isValid())
        return;
    m_cursor = currentLayout().hitTest(event->position(), m_tableOffsets);
    update();
}

void MarkdownView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const MarkdownLayout &layout = currentLayout();
    const MarkdownLayout::Position at = layout.hitTest(event->position(), m_tableOffsets);
    if (!at.isValid())
        return;
    const auto [start, end] = wordAround(layout.pieces()[size_t(at.piece)].layout->text(), at.offset);
    m_anchor = {at.piece, start};
    m_cursor = {at.piece, end};
    update();
}

std::pair<int, int> MarkdownView::wordAround(const QString &text, int offset)
{
    int start = std::clamp(offset, 0, int(text.size()));
    int end = start;
    while (start > 0 && text.at(start - 1).isLetterOrNumber())
        --start;
    while (end < text.size() && text.at(end).isLetterOrNumber())
        ++end;
    return {start, end};
}

bool MarkdownView::selectionKey(const QKeyEvent *event, const std::function<void()> &copy, const std::function<void()> &selectAll)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    return false;
}

void MarkdownView::selectionMenu(QWidget *owner, const QPoint &globalPos, bool canCopy, const std::function<void()> &copy,
                                 const std::function<void()> &selectAll)
{
    QMenu menu(owner);
    menu.addAction(QStringLiteral("Copy"), owner, copy)->setEnabled(canCopy);
    menu.addAction(QStringLiteral("Select all"), owner, selectAll);
    menu.exec(globalPos);
}

QString MarkdownView::selectedText() const
{
    return currentLayout().text(m_anchor, m_cursor);
}

void MarkdownView::selectAll()
{
    const MarkdownLayout &layout = currentLayout();
    if (layout.pieces().empty())
        return;
    m_anchor = {0, 0};
    m_cursor = {int(layout.pieces().size()) - 1, int(layout.pieces().back().layout->text().size())};
    update();
}

void MarkdownView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void MarkdownView::keyPressEvent(QKeyEvent *event)
{
    if (!selectionKey(event, [this] { copySelection(); }, [this] { selectAll(); }))
        QWidget::keyPressEvent(event);
}

void MarkdownView::wheelEvent(QWheelEvent *event)
{
    const MarkdownLayout &layout = currentLayout();
    const int table = layout.tableAt(event->position());
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    if (table < 0 || delta.x() == 0) {
        event->ignore();
        return;
    }
    const MarkdownLayout::Table &t = layout.tables().at(table);
    const qreal room = std::max<qreal>(0, t.contentWidth - t.box.width());
    if (room <= 0) {
        event->ignore();
        return;
    }
    while (m_tableOffsets.size() <= table)
        m_tableOffsets.append(0);
    m_tableOffsets[table] = std::clamp<qreal>(m_tableOffsets[table] - delta.x() / 2.0, 0, room);
    update();
    event->accept();
}

void MarkdownView::contextMenuEvent(QContextMenuEvent *event)
{
    selectionMenu(this, event->globalPos(), !selectedText().isEmpty(), [this] { copySelection(); }, [this] { selectAll(); });
}
