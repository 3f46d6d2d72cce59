#pragma once

#include "src/features/campaigns/models/campaign_rows.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BriskoButton;
class QAbstractButton;
class CampaignHoverButton;
class ComposerPopover;
class DsText;
class QLineEdit;

// The budget of a campaign or ad-set row as an editable amount: a changed amount above 0 offers
// "Saves as an approval", and Enter or that button hands the amount to the page, which drafts a
// budget change for approval. Without a submit action the field is disabled and tells why.
class CampaignBudgetField : public QWidget {
    Q_OBJECT
public:
    CampaignBudgetField(const CampaignEntityRow &row, std::function<void(double)> onSubmit,
                        std::optional<QString> disabledHint, QWidget *parent = nullptr);

    // The text the editor starts with: empty without a budget, "50" for 50, "12.50" for 12.5.
    static QString initialText(double budgetAmount);
    // The currency's symbol as money texts show it ("$" for USD; the code when unknown).
    static QString currencySymbol(const QString &currency);

    // A later budget of the same row moves what the text is measured against, never the text.
    void setRow(const CampaignEntityRow &row);

    // The typed amount when it reads as a number above 0.
    std::optional<double> value() const;
    bool isDirty() const;
    bool isEnabledField() const { return bool(m_onSubmit); }
    // Enter or "Saves as an approval": submits a changed amount above 0. Where the keyboard goes
    // next is the submit action's to say: the editor keeps it until then.
    void submit();

    QLineEdit *editor() const { return m_editor; }
    // What shows after the box: "Enter an amount", "Saves as an approval" or nothing.
    QString trailingText() const;
    CampaignHoverButton *saveButton() const { return m_save; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QRect boxRect() const;

    std::function<void(double)> m_onSubmit;
    std::optional<QString> m_submitted; // the text last queued, until the next edit
    QString m_initial;
    QString m_symbol;
    QString m_unit;
    QWidget *m_box;
    QLineEdit *m_editor;
    DsText *m_hint;
    CampaignHoverButton *m_save;
};

// The side panel of one open row: name, platform, delivery, six figures, settings, id, and the
// row's actions (view children, duplicate, copy to another platform, ask the agent). It performs
// none of them: each is the page's callback, and the page leaves out those that do not apply.
class CampaignInspector : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        CampaignEntityRow row;
        std::function<void()> onClose;
        int childCount = 0;
        bool stale = false;
        std::function<void()> onDrill;
        std::function<void(double)> onQueueBudget; // none: the budget cannot be changed here
        std::function<void()> onDuplicate;         // ad-set rows only
        std::function<void()> onCopyAcross;        // campaign rows only
        std::function<void()> onAskAgent;
    };

    static constexpr int kWidth = 380;

    explicit CampaignInspector(Inputs inputs, QWidget *parent = nullptr);
    ~CampaignInspector() override;

    // Fresh figures or stale state of the same row; the budget field keeps its text.
    void update(Inputs inputs);

    const QString &rowId() const { return m_inputs.row.id; }
    CampaignBudgetField *budgetField() const { return m_budget; }
    BriskoButton *viewButton() const { return m_view; }
    BriskoButton *duplicateButton() const { return m_duplicate; }
    QWidget *moreButton() const { return m_more; }
    QAbstractButton *closeButton() const;
    // The "More" menu's entries, in order ("Copy to another platform" only for a campaign that
    // can be changed; "Ask agent" always).
    QStringList menuEntries() const;
    void toggleMenu();
    void chooseMenuEntry(const QString &entry);
    bool menuOpen() const;
    // The texts of the panel: the status note, each figure tile, each settings line.
    QString statusNote() const;
    // Why nothing here can be changed (a platform Brisko does not know, an account to
    // reconnect); none when the row can be changed.
    std::optional<QString> lockNote() const;
    QList<std::pair<QString, QString>> figures() const;
    QList<std::pair<QString, QString>> settings() const;
    QString idText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CampaignBudgetField *makeBudgetField();
    void build();
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildFooter();

    Inputs m_inputs;
    QWidget *m_content = nullptr;
    CampaignBudgetField *m_budget = nullptr;
    BriskoButton *m_view = nullptr;
    BriskoButton *m_duplicate = nullptr;
    QWidget *m_more = nullptr;
    QAbstractButton *m_close = nullptr;
    QWidget *m_idLabel = nullptr;
    std::shared_ptr<ComposerPopover> m_menu;
};
