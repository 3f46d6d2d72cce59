/*
 * Turns stored metrics into editable label and value rows, and turns the rows back into a typed
 * map when the user saves. Both constructors end in the one that takes a draft, which builds the
 * form, adds a row per draft entry and then applies the saving state. m_rows holds the live rows
 * in the order they are shown, and the texts are read from their fields on demand. save() checks
 * the narrative, collects the rows and starts the save action. The panel doesn't raise the saving
 * flag itself: the owner does so through setSaving, and refreshControls carries it to the buttons.
 */
#include "src/features/reports/widgets/report_edit_panel.h"

#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/reports/widgets/report_section_header.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include "cloud/value_limits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

TextStyle headingStyle(const CampaignPalette &p) { return BriskoType::sans(700, 13.5, {.color = p.ink()}); }
TextStyle helpStyle(const CampaignPalette &p) { return BriskoType::sans(500, 12, {.color = p.muted()}); }

// The rows' box: radius 10, 12 inside, a hairline border.
class RowsBox : public QWidget {
public:
    explicit RowsBox(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintReportFrame(p, this, 10);
    }
};

} // namespace

QVariant reportCoerce(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // The integer parse comes first, so "42" is stored as an integer and "42.0" as a real. Both
    // parses use the C locale whatever the user's settings, so "1,500" fails them and stays text.
    bool ok = false;
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole;
    // Whole numbers too large for 64 bits also end up here and become reals. "nan" and "inf" can
    // parse as well, but the finite check sends them on to be kept as text.
    const double real = trimmed.toDouble(&ok);
    if (ok && std::isfinite(real))
        return real;
    return trimmed;
}

QString reportMetricText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        // Returned early, so that "nan" or "inf" doesn't get a ".0" appended.
        if (!std::isfinite(real))
            return QString::number(real);
        QString text = QString::number(real, 'f', QLocale::FloatingPointShortest);
        // 1500.0 prints as "1500" in its shortest form. The added ".0" makes reportCoerce read it
        // back as a real, so a value the user never touched keeps its type through a save.
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        return text;
    }
    case QMetaType::QString:
        return value.toString();
    default:
        return value.toString();
    }
}

QVariantMap reportMetricsFromRows(const QList<std::pair<QString, QString>> &rows)
{
    // The stored map reads in key order, as the database returns it.
    QVariantMap metrics;
    for (const auto &[label, value] : rows) {
        // Trimming comes before the insert, so "Spend" and "Spend " are one key and the lower row
        // wins. Case still counts: "spend" would be a second metric. A row with a label but no
        // value is kept, with an empty text.
        const QString key = label.trimmed();
        if (!key.isEmpty())
            metrics.insert(key, reportCoerce(value));
    }
    return metrics;
}

QList<std::pair<QString, QString>> reportMetricRows(const QVariantMap &metrics)
{
    QList<std::pair<QString, QString>> rows;
    for (auto it = metrics.cbegin(); it != metrics.cend(); ++it)
        rows.append({it.key(), reportMetricText(it.value())});
    // Gives an empty report a first label for firstField to put the keyboard in.
    if (rows.isEmpty())
        rows.append({QStringLiteral("Spend"), QString()});
    return rows;
}

//  Edit report                                   [Cancel] [Save overrides]
//  Override metrics and rewrite the narrative before PDF / email
//  Metrics
//  These values appear in the KPI strip, PDF, and email summary.
//  ┌ [Label        ] [Value        ] 🗑 ┐
//  │ [Label        ] [Value        ] 🗑 │
//  └ + Add metric                       ┘
//  Narrative (Markdown)
//  Use ## headings. …
//  [ 12 to 18 lines, then it scrolls   ]
ReportEditPanel::ReportEditPanel(const QString &content, const QVariantMap &metrics, SaveAction onSave, std::function<void()> onCancel,
                                 bool saving, QWidget *parent)
    : ReportEditPanel(ReportEditDraft{reportMetricRows(metrics), content}, std::move(onSave), std::move(onCancel), saving, parent)
{
}

ReportEditPanel::ReportEditPanel(const ReportEditDraft &draft, SaveAction onSave, std::function<void()> onCancel, bool saving,
                                 QWidget *parent)
    : QWidget(parent), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel)), m_saving(saving)
{
    setObjectName(QStringLiteral("report-edit-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *actions = new QWidget(this);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    m_cancel = new BriskoButton(actions, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // Tests the flag as well as relying on the disabled button, so a click that gets through
        // during a save does nothing.
        if (!m_saving && m_onCancel)
            m_onCancel();
    });
    m_save = new BriskoButton(actions, QStringLiteral("Save overrides"), ButtonVariant::Primary);
    // Lies inside the Save button. refreshControls shows it and blanks the button's own text, so
    // the two never overlap.
    m_saveBusy = BriskoBusyLabel::inButton(m_save, QStringLiteral("Saving…"));
    connect(m_save, &QAbstractButton::clicked, this, &ReportEditPanel::save);
    actionRow->addWidget(m_cancel);
    actionRow->addWidget(m_save);
    column->addWidget(new ReportSectionHeader(QStringLiteral("Edit report"),
                                              QStringLiteral("Override metrics and rewrite the narrative before PDF / email"), actions, this));

    column->addSpacing(16);
    column->addWidget(reportText(QStringLiteral("Metrics"), headingStyle, this));
    column->addSpacing(4);
    column->addWidget(reportText(QStringLiteral("These values appear in the KPI strip, PDF, and email summary."), helpStyle, this, 2));
    column->addSpacing(10);
    auto *box = new RowsBox(this);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 12, 12, 12);
    boxColumn->setSpacing(8);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    boxColumn->addLayout(m_rowsLayout);
    m_add = new BriskoButton(box, QStringLiteral("Add metric"), ButtonVariant::Ghost);
    m_add->setIconName(QStringLiteral("plus"));
    connect(m_add, &QAbstractButton::clicked, this, &ReportEditPanel::addMetric);
    boxColumn->addWidget(m_add, 0, Qt::AlignLeft);
    column->addWidget(box);

    column->addSpacing(20);
    column->addWidget(reportText(QStringLiteral("Narrative (Markdown)"), headingStyle, this));
    column->addSpacing(4);
    column->addWidget(reportText(QStringLiteral("Use ## headings. Client PDF/email strips the Recommended optimisations section."), helpStyle, this, 2));
    column->addSpacing(10);
    m_content = new BriskoTextField({.hint = QStringLiteral("## Executive summary\n…"),
                                     .initialValue = draft.content,
                                     .maxLines = 18,
                                     .minLines = 12,
                                     .grows = true,
                                     .style = BriskoType::sans(400, 13.5, {.height = 1.45})},
                                    this);
    m_content->setObjectName(QStringLiteral("report-narrative"));
    text_limits::checkedOnSubmit(m_content->editor(), cloud::limits::kMaxNarrativeLength);
    connect(m_content, &BriskoTextField::textChanged, this, &ReportEditPanel::edited);
    // The refusal goes once the narrative is back within the limit.
    connect(m_content, &BriskoTextField::textChanged, this, [this] {
        // Looks only while an error is showing. A text that is shortened but still too long keeps
        // the sentence from the last attempt, and the next save() writes a new one with the
        // current count.
        if (m_content->errorText() && lengthRefusal(m_content->text().size()).isEmpty())
            m_content->setErrorText(std::nullopt);
    });
    column->addWidget(m_content);

    // Rows can be added only now, as appendRow puts them in m_rowsLayout. refreshControls follows
    // because it touches the buttons and every row.
    for (const auto &[label, value] : draft.rows)
        appendRow(label, value);
    refreshControls();
}

ReportEditPanel::~ReportEditPanel() = default;

// Adds a row at the end of both the layout and m_rows, which keeps the two in the same order. It
// doesn't emit edited() itself, so filling the form from a draft doesn't announce an edit;
// addMetric emits it for a row the user asks for.
void ReportEditPanel::appendRow(const QString &label, const QString &value)
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("report-metric-row"));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *labelField = new BriskoTextField({.hint = QStringLiteral("Label"), .initialValue = label}, box);
    auto *valueField = new BriskoTextField({.hint = QStringLiteral("Value"), .initialValue = value}, box);
    text_limits::limit(labelField->editor(), cloud::limits::kMaxMetricLabel);
    text_limits::limit(valueField->editor(), cloud::limits::kMaxMetricValue);
    auto *remove = new DsIconButton(QStringLiteral("trash-2"), 16, QStringLiteral("Remove"), box);
    connect(labelField, &BriskoTextField::textChanged, this, &ReportEditPanel::edited);
    connect(valueField, &BriskoTextField::textChanged, this, &ReportEditPanel::edited);
    line->addWidget(labelField, 1);
    line->addWidget(valueField, 1);
    line->addWidget(remove, 0, Qt::AlignVCenter);
    // The next row moves up under the pointer: the rest of a double-click does not remove it.
    connect(remove, &QAbstractButton::clicked, this, removal_guard::guarded(this, [this, box] {
        // The row is looked up by its box at the time of the click, because indexes shift. Once A
        // is removed from A, B, C, row C has index 1, and an index captured when it was made would
        // point past it.
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].box == box) {
                removeMetric(i);
                return;
            }
        }
    }, {QStringLiteral("report-metric-row")}));
    m_rowsLayout->addWidget(box);
    m_rows.append({box, labelField, valueField, remove});
    remove->setEnabled(!m_saving);
}

void ReportEditPanel::addMetric()
{
    if (m_saving)
        return;
    appendRow(QString(), QString());
    // appendRow has just put the new row last, so this is its label.
    m_rows.last().label->editor()->setFocus();
    emit edited();
}

void ReportEditPanel::removeMetric(int index)
{
    if (m_saving || index < 0 || index >= m_rows.size())
        return;
    // Taken out of the list before edited() is emitted, so a listener that reads rowTexts() or
    // draft() no longer sees the row. The copy keeps the pointers for the cleanup below.
    const Row row = m_rows.takeAt(index);
    m_rowsLayout->removeWidget(row.box);
    row.box->hide();
    // Deletion waits for the event loop because this usually runs inside the clicked signal of the
    // row's own button, which must outlive that call. Hiding the box takes it off the screen in
    // the meantime.
    row.box->deleteLater();
    emit edited();
}

QWidget *ReportEditPanel::firstField() const
{
    return m_rows.isEmpty() ? m_content->editor() : m_rows.first().label->editor();
}

void ReportEditPanel::setSaving(bool saving)
{
    // An unchanged flag must not reach refreshControls, which could move the keyboard focus.
    if (m_saving == saving)
        return;
    m_saving = saving;
    refreshControls();
}

void ReportEditPanel::refreshControls()
{
    // A button the keyboard is on is disabled while saving: the keyboard waits on the panel (not
    // on whatever follows in the window) and comes back to Save if the save fails.
    const QWidget *focus = QApplication::focusWidget();
    // Has to run before the buttons are disabled, since Qt moves the focus along by itself when
    // the widget holding it is disabled. Focus in a text field is left alone: the fields stay
    // editable during a save.
    if (m_saving && focus && isAncestorOf(focus) && qobject_cast<const QAbstractButton *>(focus))
        setFocus(Qt::OtherFocusReason);
    m_cancel->setEnabled(!m_saving);
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QString() : QStringLiteral("Save overrides"));
    m_saveBusy->setVisible(m_saving);
    m_add->setEnabled(!m_saving);
    for (const Row &row : std::as_const(m_rows))
        row.remove->setEnabled(!m_saving);
    // hasFocus() is true only when the panel itself holds the keyboard, so a user who moved to a
    // field during the save isn't pulled away. Save is already enabled at this point, as it must
    // be to accept focus.
    if (!m_saving && hasFocus())
        m_save->setFocus(Qt::OtherFocusReason);
}

QList<std::pair<QString, QString>> ReportEditPanel::rowTexts() const
{
    QList<std::pair<QString, QString>> texts;
    for (const Row &row : m_rows)
        texts.append({row.label->text(), row.value->text()});
    return texts;
}

// These three return null for a row out of range: value() then yields a default Row, whose
// pointers are all null.
BriskoTextField *ReportEditPanel::labelField(int row) const { return m_rows.value(row).label; }
BriskoTextField *ReportEditPanel::valueField(int row) const { return m_rows.value(row).value; }
DsIconButton *ReportEditPanel::removeButton(int row) const { return m_rows.value(row).remove; }
QString ReportEditPanel::narrative() const { return m_content->text(); }

// `length` is a QString size, so it counts UTF-16 units: an emoji outside the basic plane counts
// as two. A narrative exactly at the limit passes.
QString ReportEditPanel::lengthRefusal(qsizetype length)
{
    if (length <= cloud::limits::kMaxNarrativeLength)
        return QString();
    return QStringLiteral("The narrative is too long: it can be at most %1 characters, and this one has %2.")
        .arg(cloud::limits::grouped(cloud::limits::kMaxNarrativeLength), cloud::limits::grouped(length));
}

void ReportEditPanel::save()
{
    if (m_saving || !m_onSave)
        return;
    // A narrative past the limit stays in its field, which says so, and nothing is sent.
    const QString refusal = lengthRefusal(m_content->text().size());
    if (!refusal.isEmpty()) {
        m_content->setErrorText(refusal);
        m_content->editor()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The texts are copied here, so typing during the save changes the fields but not what is
    // being saved. The returned task can be dropped, because a QCoro task starts running at once
    // and isn't cancelled when its handle goes.
    runSave(m_content->text(), reportMetricsFromRows(rowTexts()));
}

// The arguments are taken by value so that they live in the coroutine itself. After the wait no
// member of the panel is touched, so the end of the save doesn't depend on the panel still being
// there.
QCoro::Task<> ReportEditPanel::runSave(QString content, QVariantMap metrics)
{
    // The outcome, the saving flag and the notices belong to the save action's owner.
    QCoro::Task<> task = m_onSave(std::move(content), std::move(metrics));
    co_await std::move(task);
}
