#pragma once

#include "src/features/reports/models/report_edit_draft.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class BriskoBusyLabel;
class BriskoButton;
class BriskoTextField;
class DsIconButton;
class QVBoxLayout;

// A typed metric value as stored: empty stays an empty text, a whole number an integer, a real
// number a real (only finite ones), anything else the trimmed text.
QVariant reportCoerce(const QString &text);
// A stored metric value as the panel shows it: an integer as its digits, a real in its shortest
// form with a decimal point (1500.0), a text unchanged.
QString reportMetricText(const QVariant &value);
// The metrics map of labelled rows: blank labels dropped, a repeated label keeps the later value.
QVariantMap reportMetricsFromRows(const QList<std::pair<QString, QString>> &rows);
// The rows an edit starts with: one per stored metric, or an empty "Spend" row when there is none.
QList<std::pair<QString, QString>> reportMetricRows(const QVariantMap &metrics);

// The form in which a person overrides a report's figures and rewrites its narrative. It stores
// nothing itself: Save hands the narrative and the metrics map to the save action, whose
// completion ends the save. It does not re-read the report while it is open.
class ReportEditPanel : public QWidget {
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<>(QString content, QVariantMap metrics)>;

    ReportEditPanel(const QString &content, const QVariantMap &metrics, SaveAction onSave, std::function<void()> onCancel,
                    bool saving, QWidget *parent = nullptr);
    // Opens on an edit typed earlier, as it was.
    ReportEditPanel(const ReportEditDraft &draft, SaveAction onSave, std::function<void()> onCancel, bool saving,
                    QWidget *parent = nullptr);
    ~ReportEditPanel() override;

    // While saving, the buttons and the row actions are disabled; the fields stay editable.
    void setSaving(bool saving);
    bool saving() const { return m_saving; }

    // Builds the map and runs the save action; a narrative past the limit is refused in its field.
    void save();
    // The narrative field's sentence for a narrative of `length` characters: empty within the limit.
    static QString lengthRefusal(qsizetype length);
    void addMetric();
    void removeMetric(int index);

    // The rows' label and value texts, in order.
    QList<std::pair<QString, QString>> rowTexts() const;
    int rowCount() const { return int(m_rows.size()); }
    BriskoTextField *labelField(int row) const;
    BriskoTextField *valueField(int row) const;
    DsIconButton *removeButton(int row) const;
    BriskoTextField *narrativeField() const { return m_content; }
    // Where typing starts: the first metric's label, else the narrative.
    QWidget *firstField() const;
    BriskoButton *saveButton() const { return m_save; }
    BriskoButton *cancelButton() const { return m_cancel; }
    BriskoButton *addButton() const { return m_add; }
    QString narrative() const;
    // What is typed now.
    ReportEditDraft draft() const { return {rowTexts(), narrative()}; }

signals:
    // Something was typed, or a row added or removed.
    void edited();

private:
    struct Row {
        QWidget *box = nullptr;
        BriskoTextField *label = nullptr;
        BriskoTextField *value = nullptr;
        DsIconButton *remove = nullptr;
    };
    void appendRow(const QString &label, const QString &value);
    void refreshControls();
    QCoro::Task<> runSave(QString content, QVariantMap metrics);

    SaveAction m_onSave;
    std::function<void()> m_onCancel;
    bool m_saving;
    QList<Row> m_rows;
    QVBoxLayout *m_rowsLayout;
    BriskoTextField *m_content;
    BriskoButton *m_cancel;
    BriskoButton *m_save;
    BriskoBusyLabel *m_saveBusy;
    BriskoButton *m_add;
};
