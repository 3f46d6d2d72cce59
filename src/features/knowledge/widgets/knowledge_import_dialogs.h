#pragma once

#include "src/features/knowledge/models/knowledge_bootstrap.h"
#include "src/features/knowledge/widgets/knowledge_dialog.h"

#include <QCoroTask>

#include <optional>

class BriskoButton;
class BriskoTextField;
class DsText;
class QVBoxLayout;

// The five import dialogs. Each collects its input, prepares the payload and runs the import
// through the controller; it closes with the result, or stays open with the inputs as typed and
// the controller's sentence. A click outside never closes them.
class KnowledgeImportDialog : public KnowledgeDialog {
    Q_OBJECT
public:
    using KnowledgeDialog::KnowledgeDialog;

    // Opens the dialog of `action`; the import's result, or none when cancelled.
    static QCoro::Task<std::optional<KnowledgeBootstrapResult>> show(KnowledgeBootstrapAction action, QWidget *host,
                                                                     KnowledgeController &controller, QString projectId,
                                                                     NoticeShower notice = {});
    static KnowledgeImportDialog *create(KnowledgeBootstrapAction action, KnowledgeController &controller,
                                         const QString &projectId, QWidget *host);

    const std::optional<KnowledgeBootstrapResult> &result() const { return m_result; }

protected:
    // Runs one import and closes with its result when it has one.
    QCoro::Task<> runImport(QCoro::Task<std::optional<KnowledgeBootstrapResult>> import);

    std::optional<KnowledgeBootstrapResult> m_result;
};

class WebsiteBootstrapDialog : public KnowledgeImportDialog {
    Q_OBJECT
public:
    WebsiteBootstrapDialog(KnowledgeController &controller, QString projectId, QWidget *host);
    BriskoTextField *urlField() const { return m_url; }

protected:
    void submit() override;
    QWidget *focusOnOpen() const override;

private:
    QString m_projectId;
    BriskoTextField *m_url;
};

class PasteBootstrapDialog : public KnowledgeImportDialog {
    Q_OBJECT
public:
    PasteBootstrapDialog(KnowledgeController &controller, QString projectId, QWidget *host);
    BriskoTextField *labelField() const { return m_label; }
    BriskoTextField *notesField() const { return m_notes; }

protected:
    void submit() override;
    QWidget *focusOnOpen() const override;

private:
    QString m_projectId;
    BriskoTextField *m_label;
    BriskoTextField *m_notes;
};

class ClientBriefDialog : public KnowledgeImportDialog {
    Q_OBJECT
public:
    ClientBriefDialog(KnowledgeController &controller, QString projectId, QWidget *host);
    // The field feeding one brief key.
    BriskoTextField *field(const QString &key) const;

protected:
    void submit() override;

private:
    QString m_projectId;
    QList<std::pair<QString, BriskoTextField *>> m_fields;
};

class ConstraintsBootstrapDialog : public KnowledgeImportDialog {
    Q_OBJECT
public:
    ConstraintsBootstrapDialog(KnowledgeController &controller, QString projectId, QWidget *host);
    BriskoTextField *constraintsField() const { return m_text; }

protected:
    void submit() override;
    QWidget *focusOnOpen() const override;

private:
    QString m_projectId;
    BriskoTextField *m_text;
};

class PromoCalendarDialog : public KnowledgeImportDialog {
    Q_OBJECT
public:
    PromoCalendarDialog(KnowledgeController &controller, QString projectId, QWidget *host);

    struct Row {
        QWidget *box;
        DsText *nameLabel; // "Promo n name"
        BriskoTextField *name, *summary, *start, *end;
        QWidget *remove;
    };
    const QList<Row> &rows() const { return m_rows; }
    void addRow();
    void removeRow(QWidget *box);
    BriskoButton *addButton() const { return m_add; }

protected:
    void submit() override;

private:
    void renumber();

    QString m_projectId;
    QVBoxLayout *m_list;
    QList<Row> m_rows;
    BriskoButton *m_add;
};
