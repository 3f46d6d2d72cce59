/*
 * Builds the parts of a form dialog: a text input with its error line, a labelled row around such
 * an input, and the frame with title bar, body and footer. The input wraps one of two editors, and
 * the other methods reach it through editor(), text() and setText(), so callers need not know
 * which was built. Error and focus state meet in borderColor(), which the box asks for while
 * painting, so a change of either needs only an update of the box. The row and the frame reparent
 * the widgets handed to them and so take them over.
 */
#include "src/widgets/ds/account_forms.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_editors.h"
#include "src/widgets/ds/text_limits.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/rounded_clip.h"
#include "src/widgets/ds/ds_text.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The colour here is not what the editor shows: restyle() takes only the font and the line height
// from this style and sets the text colour through the palette.
TextStyle fieldStyle(const Theme &t)
{
    return BriskoType::sans(400, 13, {.color = t.colors.ink, .height = 1.35});
}

// Paints the field's box behind the editor.
class CompactBox : public QWidget {
public:
    // The field pointer stays valid because the box is a child of that field and goes with it.
    CompactBox(DsCompactField *field, QWidget *parent) : QWidget(parent), m_field(field) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_field->borderColor(), 1));
        p.setBrush(AppTheme::of(this).colors.pageBackground);
        // The half-pixel inset centres the 1-pixel pen on the outermost pixels. In a box 200 wide
        // the line runs from x = 0.5 to 199.5, so its stroke fills whole pixels and is not cut off
        // at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }

private:
    DsCompactField *m_field;
};

} // namespace

// Exactly one of m_line and m_plain is set here, for good, and the other stays null; the rest of
// the class tells the two forms apart by that. The callbacks read m_options, the field's own copy,
// because the options argument may be gone by the time the user types.
DsCompactField::DsCompactField(const DsCompactFieldOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_box = new CompactBox(this, this);
    auto *inner = new QHBoxLayout(m_box);
    inner->setContentsMargins(10, 8, 10, 8);
    if (options.maxLines > 1) {
        m_plain = ds::plainEditor(m_box, options.initialText, options.hint, options.maxLength, [this](const QString &value) {
            if (m_options.onChanged)
                m_options.onChanged(value);
        });
        inner->addWidget(m_plain);
    } else {
        m_line = new QLineEdit(m_box);
        m_line->setFrame(false);
        m_line->setText(options.initialText);
        m_line->setPlaceholderText(options.hint);
        text_limits::limit(m_line, options.maxLength);
        // textEdited fires only for the user's edits, so a setText() on the single-line form does
        // not call onChanged. With textChanged, an owner that sets the text from its own handler
        // would be called back.
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &v) {
            if (m_options.onChanged)
                m_options.onChanged(v);
        });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted(m_line->text());
        });
        inner->addWidget(m_line);
    }
    editor()->installEventFilter(this);
    column->addWidget(m_box);
    m_error = new DsText(QString(), [](const Theme &t) { return BriskoType::sans(500, 11.5, {.color = t.colors.danger}); }, this);
    m_error->setMaxLines(3);
    column->addWidget(m_error);
    // Needs both m_box and m_error, so it comes after they are created.
    setErrorText(options.errorText);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { restyle(); });
    restyle();
    if (options.autofocus)
        editor()->setFocus(Qt::OtherFocusReason);
}

QWidget *DsCompactField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_plain);
}

QString DsCompactField::text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void DsCompactField::setText(const QString &text)
{
    m_line ? m_line->setText(text) : m_plain->setPlainText(text);
}

// What counts is whether there is a value, not whether it has words: an empty string still shows
// the error line and turns the border to danger, and only nullopt clears both.
void DsCompactField::setErrorText(const std::optional<QString> &error)
{
    m_options.errorText = error;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_box->update();
}

// An error wins over focus, so a field being corrected keeps its danger border until the error is
// cleared.
QColor DsCompactField::borderColor() const
{
    const Theme &t = AppTheme::of(this);
    if (m_options.errorText)
        return t.colors.danger;
    if (editor()->hasFocus())
        return t.scheme.primary;
    return t.colors.hairline;
}

// Palette and font are stored in the editor, so a repaint alone would keep the old theme's; they
// are set again on each theme change and each show.
void DsCompactField::restyle()
{
    const Theme &t = AppTheme::of(this);
    const TextStyle style = fieldStyle(t);
    QPalette palette = editor()->palette();
    palette.setColor(QPalette::Text, t.colors.ink);
    palette.setColor(QPalette::PlaceholderText, t.colors.faintText);
    palette.setColor(QPalette::Base, Qt::transparent);
    editor()->setPalette(palette);
    editor()->setFont(style.font());
    const int lineHeight = int(std::ceil(style.lineHeight()));
    // Fixes the height at maxLines full lines plus 4 pixels. A line height of 17.55 is rounded up
    // to 18, so three lines give 18 * 3 + 4 = 58.
    if (m_plain)
        m_plain->setFixedHeight(lineHeight * m_options.maxLines + 4);
    m_box->update();
}

void DsCompactField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restyle();
}

void DsCompactField::paintEvent(QPaintEvent *)
{
}

// The box draws the border but the editor holds the focus, so the box has to be told to repaint.
// The event is only watched: the base class's answer is passed on and the editor still handles it.
bool DsCompactField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_box->update();
    return QWidget::eventFilter(watched, event);
}

// The field may be null, which leaves only the hint in the right-hand column. That column has the
// stretch, so the label keeps labelWidth and the field takes the remaining width.
DsFormRow::DsFormRow(const QString &label, QWidget *field, const QString &hint, int labelWidth, bool topAligned,
                     QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *labelText = new DsText(label, [](const Theme &t) { return BriskoType::sans(500, 12.5, {.color = t.colors.mutedText}); }, this);
    labelText->setFixedWidth(labelWidth);
    if (topAligned)
        labelText->setContentsMargins(0, 8, 0, 0);
    const Qt::Alignment align = topAligned ? Qt::AlignTop : Qt::AlignVCenter;
    if (topAligned) {
        auto *labelColumn = new QVBoxLayout;
        labelColumn->setContentsMargins(0, 8, 0, 0);
        labelColumn->addWidget(labelText);
        labelColumn->addStretch();
        row->addLayout(labelColumn);
    } else {
        row->addWidget(labelText, 0, align);
    }
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    if (field) {
        field->setParent(this);
        column->addWidget(field);
    }
    if (!hint.isEmpty()) {
        auto *hintText = new DsText(hint, [](const Theme &t) { return BriskoType::sans(400, 11.5, {.color = t.colors.faintText}); }, this);
        hintText->setMaxLines(3);
        column->addWidget(hintText);
    }
    row->addLayout(column, 1);
    row->setAlignment(column, align);
}

// The margin of 1 on each side keeps the title bar, body and footer off the border that paintEvent
// draws. The width is an upper limit, so the frame can still shrink in a narrow window.
DsDialogFrame::DsDialogFrame(const DsDialogFrameOptions &o, QWidget *parent) : QWidget(parent), m_onSubmit(o.onSubmit)
{
    setMaximumWidth(o.width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setFixedHeight(48);
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(18, 0, 10, 0);
    if (!o.titleIcon.isEmpty()) {
        auto *icon = new DsIconButton(o.titleIcon, 16, QString(), m_titleBar);
        icon->setObjectName(QStringLiteral("dialog-title-icon"));
        icon->setPlain(true);
        icon->setBoxSize(QSize(16, 16));
        icon->setIconColor([](const Theme &t) { return t.scheme.primary; });
        // The icon button serves as a plain picture here: it takes neither clicks nor keyboard
        // focus.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(icon);
        bar->addSpacing(8);
    }
    bar->addWidget(new DsText(o.title, [](const Theme &t) { return BriskoType::sans(700, 14, {.color = t.colors.ink}); }, m_titleBar), 1);
    auto *close = new DsIconButton(QStringLiteral("x"), 16, QStringLiteral("Close"), m_titleBar);
    close->setIconColor([](const Theme &t) { return t.colors.faintText; });
    connect(close, &QAbstractButton::clicked, this, [this] {
        // The dialog the frame stands in, whether a window of its own or shown inside another:
        // closed as its window's close would close it (it rejects, unless whoever shows it asks
        // first about what was typed).
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(w)) {
                dialog->close();
                return;
            }
            // The search ends at the frame's own window. Beyond it, a dialog that merely owns this
            // window could be found and closed instead.
            if (w->isWindow())
                break;
        }
        // Reached when no dialog stands between the frame and its window, and also when the frame
        // has no parent and is the window itself.
        window()->close();
    });
    m_close = close;
    bar->addWidget(close);
    column->addWidget(m_titleBar);

    if (o.body) {
        o.body->setParent(this);
        column->addWidget(o.body, 1);
    }

    m_footer = new QWidget(this);
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(18, 10, 12, 10);
    footer->setSpacing(8);
    if (o.footerNote) {
        o.footerNote->setParent(m_footer);
        footer->addWidget(o.footerNote, 1);
    } else {
        footer->addStretch(1);
    }
    // The actions stand at the right in list order, pushed there by the note or the stretch before
    // them. Entries must not be null.
    for (QWidget *action : o.actions) {
        action->setParent(m_footer);
        footer->addWidget(action);
    }
    column->addWidget(m_footer);

    // Ctrl+Enter and Cmd+Enter submit from anywhere inside the frame, also from its inputs.
    const QKeySequence chords[] = {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                                   QKeySequence(Qt::META | Qt::Key_Return), QKeySequence(Qt::META | Qt::Key_Enter)};
    for (const auto &chord : chords) {
        auto *shortcut = new QShortcut(chord, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // m_onSubmit is read at the moment of the key press, so setOnSubmit() takes effect without
        // connecting again, and an empty function makes the chords do nothing.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_onSubmit)
                m_onSubmit();
        });
    }
    // The inner corner radius is the frame's 12 less its 1-pixel border, so children follow the
    // inside of the outline.
    new RoundedChildClip(this, 12 - 1, 1);
    ds::repaintOnThemeChange(this);
}

void DsDialogFrame::setOnSubmit(std::function<void()> onSubmit)
{
    m_onSubmit = std::move(onSubmit);
}

// The base class ignores the key, which lets it travel on to the parent; a surrounding QDialog
// still gets Escape that way.
void DsDialogFrame::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
}

void DsDialogFrame::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.colors.hairline, 1));
    p.setBrush(t.scheme.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // bottom() is the last row inside the bar. The bar starts at y = 1 and is 48 high, so bottom()
    // is 48 and the rule lies at 49, directly under it; the footer's rule lies directly above the
    // footer in the same way.
    p.fillRect(QRectF(1, m_titleBar->geometry().bottom() + 1, width() - 2, 1), t.colors.hairline);
    p.fillRect(QRectF(1, m_footer->geometry().top() - 1, width() - 2, 1), t.colors.hairline);
}
