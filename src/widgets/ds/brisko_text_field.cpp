/*
 * Implements a text input made of an optional label, a painted box around an editor, and a caption
 * row below. The constructor picks the editor for good: either m_line or m_plain is set, and the
 * other methods branch on which one it is. The current settings live in m_options; setters change
 * them there and then call refreshCaptions() for the texts below the box, refresh() for colours,
 * font, enabled state and height, or both. Hover, focus, error and enabled flags are gathered by
 * state() and turned into colours by briskoFieldLook(). A second, simpler widget just puts a label
 * above any child.
 */
#include "src/widgets/ds/brisko_text_field.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_editors.h"
#include "src/widgets/ds/text_limits.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The application's style, except that a password's characters are light bullets (U+2022) in
// the value's size rather than the toolkit's heavy black circles.
class PasswordMaskStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it is given. A new instance is created by name
    // because handing over the application's own style would tie that style's life to this object.
    PasswordMaskStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// QWidget::setStyle() does not take ownership, so all password fields share one style owned by the
// application object. The QPointer turns null when that object deletes it, and the next call then
// makes a new one.
QStyle *passwordMaskStyle()
{
    static QPointer<PasswordMaskStyle> style;
    if (!style) {
        style = new PasswordMaskStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

// The box: paints fill and border, holds the prefix icon, the editor and the suffix.
class BriskoTextField::Box : public QWidget {
public:
    explicit Box(BriskoTextField *field) : QWidget(field), m_field(field), m_border(this, ds::hoverMs), m_fill(this, ds::hoverMs)
    {
        setAttribute(Qt::WA_Hover);
    }

    void setLook(const FieldLook &look, bool animate)
    {
        m_border.setTarget(look.border, animate);
        m_fill.setTarget(look.fill, animate);
    }

    QString prefixIcon;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border.value(), 1));
        p.setBrush(m_fill.value());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (!prefixIcon.isEmpty()) {
            const QColor faint = AppTheme::of(this).colors.faintText;
            // The icon is centred in a strip 32 wide and at most 40 high. A box 120 high therefore
            // keeps its icon near the first line, while one 36 high has it centred over the full
            // height.
            ds::drawIcon(p, QRectF(4, 0, 32, std::min(height(), 40)), prefixIcon, 16, faint);
        }
    }

    bool event(QEvent *event) override
    {
        // Hover is tracked on the box rather than on the whole field, so a pointer over the label
        // or the caption does not count.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            m_field->m_hovered = event->type() == QEvent::HoverEnter;
            m_field->refresh();
        } else if (event->type() == QEvent::MouseButtonPress) {
            // A press on the padding or the icon goes to the editor, so the whole box behaves as
            // the input.
            if (auto *editor = m_field->editor())
                editor->setFocus(Qt::MouseFocusReason);
            if (m_field->m_options.onTap)
                m_field->m_options.onTap();
        }
        return QWidget::event(event);
    }

private:
    BriskoTextField *m_field;
    Animated<QColor> m_border;
    Animated<QColor> m_fill;
};

BriskoTextField::BriskoTextField(const BriskoTextFieldOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (!m_options.label.isEmpty()) {
        // The function reads m_options.enabled each time it is called, so refresh() only has to
        // repaint the label after a change of the enabled state.
        m_label = new DsText(m_options.label, [this](const Theme &t) {
            return briskoFieldLabelStyle(t, m_options.enabled);
        }, this);
        column->addWidget(m_label);
        column->addSpacing(6);
    }

    m_box = new Box(this);
    m_box->prefixIcon = m_options.prefixIcon;
    auto *row = new QHBoxLayout(m_box);
    // With an icon the text starts at 36, right after the strip from 4 to 36 that
    // Box::paintEvent() draws the icon in. The two places must agree.
    const int left = m_options.prefixIcon.isEmpty() ? 10 : 4 + 32;
    row->setContentsMargins(left, 10, 10, 10);
    row->setSpacing(0);

    // Obscured text wins over maxLines: a password field with maxLines 5 still gets the one-line
    // editor, since the password echo mode belongs to QLineEdit.
    const bool multiLine = !m_options.obscureText && m_options.maxLines > 1;
    if (multiLine) {
        m_plain = ds::plainEditor(m_box, m_options.initialValue, m_options.hint, m_options.maxLength,
                                  [this](const QString &value) {
                                      if (m_options.onChanged)
                                          m_options.onChanged(value);
                                      emit textChanged(value);
                                  });
        m_plain->installEventFilter(this);
        // A growing field is measured again whenever its document changes size, which includes
        // lines that wrap as well as typed line breaks.
        if (m_options.grows)
            connect(m_plain->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                    &BriskoTextField::fitEditorHeight);
        row->addWidget(m_plain, 1);
    } else {
        m_line = new QLineEdit(m_box);
        m_line->setFrame(false);
        // Set before the signals are connected, so the initial value is reported neither through
        // onChanged nor through textChanged.
        m_line->setText(m_options.initialValue);
        m_line->setPlaceholderText(m_options.hint);
        m_line->setAttribute(Qt::WA_MacShowFocusRect, false);
        if (m_options.obscureText) {
            m_line->setEchoMode(QLineEdit::Password);
            m_line->setStyle(passwordMaskStyle());
        }
        text_limits::limit(m_line, m_options.maxLength);
        // textEdited is sent for edits by the user only. In a one-line field setText() thus
        // reaches the textChanged signal but not onChanged, and an owner can write a value back
        // without being called again.
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &value) {
            if (m_options.onChanged)
                m_options.onChanged(value);
        });
        connect(m_line, &QLineEdit::textChanged, this, &BriskoTextField::textChanged);
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted(m_line->text());
        });
        m_line->installEventFilter(this);
        row->addWidget(m_line, 1);
    }
    if (m_options.suffix) {
        // The box becomes the suffix's parent and deletes it along with itself.
        m_options.suffix->setParent(m_box);
        m_options.suffix->setMinimumSize(32, 20);
        row->addWidget(m_options.suffix, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_box);

    auto *captions = new QHBoxLayout;
    captions->setContentsMargins(0, 0, 0, 0);
    captions->setSpacing(8);
    // Starts with neither text nor style; refreshCaptions() at the end of the constructor supplies
    // both.
    m_caption = new DsText(QString(), {}, this);
    m_caption->setMaxLines(3);
    m_counter = new DsText(QString(), [](const Theme &t) { return briskoFieldCaptionStyle(t); }, this);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    captions->addWidget(m_caption, 1);
    captions->addWidget(m_counter, 0, Qt::AlignTop);
    column->addSpacing(0);
    column->addLayout(captions);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { refresh(false); });
    refreshCaptions();
    refresh();
    if (m_options.autofocus)
        editor()->setFocus(Qt::OtherFocusReason);
}

BriskoTextField::~BriskoTextField() = default;

QWidget *BriskoTextField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_plain);
}

QString BriskoTextField::text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void BriskoTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
}

void BriskoTextField::setErrorText(const std::optional<QString> &error)
{
    m_options.errorText = error;
    refreshCaptions();
    refresh();
}

// An error set by the owner hides the validator's one without erasing it: after
// setErrorText(std::nullopt) the validator's message shows again. An error holding an empty string
// still counts, so the field then looks wrong but has no message.
std::optional<QString> BriskoTextField::errorText() const
{
    return m_options.errorText ? m_options.errorText : m_validationError;
}

void BriskoTextField::setHelperText(const QString &text)
{
    m_options.helperText = text;
    refreshCaptions();
}

void BriskoTextField::setCounterText(const std::optional<QString> &text)
{
    m_options.counterText = text;
    refreshCaptions();
}

// Passes through m_options and refresh() and leaves QWidget's own enabled flag as it is, so a
// suffix widget stays usable.
void BriskoTextField::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    refresh();
}

// Without a validator this clears the last result and returns true. The return value tells about
// the validator only; an error set through setErrorText() does not make it false. The result stays
// until the next call, as the editor's change handlers do not reset it.
bool BriskoTextField::validate()
{
    m_validationError = m_options.validator ? m_options.validator(text()) : std::nullopt;
    refreshCaptions();
    refresh();
    return !m_validationError;
}

FieldState BriskoTextField::state() const
{
    return FieldState{.error = errorText().has_value(),
                      .hovered = m_hovered,
                      .focused = m_focused,
                      .enabled = m_options.enabled};
}

FieldLook BriskoTextField::look() const
{
    return briskoFieldLook(AppTheme::of(this), state());
}

int BriskoTextField::visibleLines() const
{
    if (m_options.obscureText || !m_plain)
        return 1;
    if (m_options.grows) {
        // The plain-text layout measures its height in lines.
        const int lines = int(std::ceil(m_plain->document()->documentLayout()->documentSize().height()));
        // With minLines 2 and maxLines 5, one line of text gives 2, three give 3 and nine give 5.
        // Taking the larger value as the upper bound keeps the clamp's bounds in order when
        // minLines exceeds maxLines.
        return std::clamp(lines, std::max(m_options.minLines, 1), std::max(m_options.maxLines, m_options.minLines));
    }
    return std::max(m_options.maxLines, m_options.minLines);
}

void BriskoTextField::refreshCaptions()
{
    const auto error = errorText();
    // The error takes the place of the helper text, which returns once the error is gone.
    if (error) {
        m_caption->setText(*error);
        m_caption->setStyleFn([](const Theme &t) { return briskoFieldErrorStyle(t); });
    } else {
        m_caption->setText(m_options.helperText);
        m_caption->setStyleFn([](const Theme &t) { return briskoFieldCaptionStyle(t); });
    }
    m_counter->setText(m_options.counterText.value_or(QString()));
    // Caption and counter are shown or hidden together: an empty caption must still take up the
    // left side so that the counter stays at the right.
    const bool any = !m_caption->text().isEmpty() || !m_counter->text().isEmpty();
    m_caption->setVisible(any);
    m_counter->setVisible(any);
    if (auto *l = qobject_cast<QVBoxLayout *>(layout()))
        l->setSpacing(0);
    // The gap below the box is part of the caption's own margin, so a field without caption and
    // counter keeps no empty strip.
    m_caption->setContentsMargins(0, any ? 6 : 0, 0, 0);
}

void BriskoTextField::refresh(bool animate)
{
    const Theme &theme = AppTheme::of(this);
    const FieldLook l = briskoFieldLook(theme, state());
    m_box->setLook(l, animate);
    m_box->setAttribute(Qt::WA_Hover, m_options.enabled);
    // Only the editor is switched here, not the field itself, so this does not come back through
    // changeEvent().
    editor()->setEnabled(m_options.enabled);

    // The look's text colour replaces any colour in the style option, which therefore decides font
    // and line height only.
    const TextStyle style = m_options.style.value_or(briskoControlTextStyle(theme)).withColor(l.text);
    QPalette palette = editor()->palette();
    palette.setColor(QPalette::Text, l.text);
    palette.setColor(QPalette::Disabled, QPalette::Text, l.text);
    palette.setColor(QPalette::PlaceholderText, theme.colors.faintText);
    // The editor paints no background of its own, so the animated fill of the box shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, ThemeTokens::withOpacity(theme.scheme.primary, 0.25));
    palette.setColor(QPalette::HighlightedText, l.text);
    editor()->setPalette(palette);
    editor()->setFont(style.font());

    if (m_plain)
        fitEditorHeight();
    else
        m_line->setFixedHeight(std::max(int(std::ceil(style.lineHeight())), 20));
    if (m_label)
        m_label->update();
    update();
}

// Must be called only when m_plain is set. With a line height of 19.5 and 3 visible lines the
// result is 20 * 3 + 4 = 64.
void BriskoTextField::fitEditorHeight()
{
    const TextStyle style = m_options.style.value_or(briskoControlTextStyle(AppTheme::of(this)));
    const int height = int(std::ceil(style.lineHeight())) * visibleLines() + 4;
    // This also runs from documentSizeChanged, so an unchanged height is left alone instead of
    // starting another layout pass. The minimum is compared too, because the height may match by
    // chance before it has ever been fixed.
    if (m_plain->height() != height || m_plain->minimumHeight() != height)
        m_plain->setFixedHeight(height);
}

bool BriskoTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool focused = editor()->hasFocus();
            // Focus events that leave the state as it was cause no refresh. The event is then
            // handed on, so the editor still handles it.
            if (focused != m_focused) {
                m_focused = focused;
                refresh();
            }
        } else if (event->type() == QEvent::MouseButtonPress && m_options.onTap) {
            m_options.onTap();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BriskoTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh(false); // the theme in effect is known only once the field sits in its window
}

void BriskoTextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Takes over the state Qt has given the field, directly or through a parent, so
        // m_options.enabled holds whichever came last: this or setFieldEnabled().
        m_options.enabled = isEnabled();
        refresh();
    }
}

BriskoField::BriskoField(const QString &label, QWidget *child, bool enabled, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The enabled flag is copied into the style function, so the label keeps the look it was built
    // with. The child's own enabled state is not touched.
    column->addWidget(new DsText(label, [enabled](const Theme &t) { return briskoFieldLabelStyle(t, enabled); }, this));
    // A null child is allowed and leaves the label alone; otherwise the layout makes this widget
    // the child's parent.
    if (child)
        column->addWidget(child);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
