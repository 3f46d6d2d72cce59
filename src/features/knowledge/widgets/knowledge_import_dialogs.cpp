/*
 * Builds the five import dialogs and runs what they collect. show() creates the dialog for an
 * action, opens it and waits for it to finish. Each submit() reads its fields, has
 * knowledge_payloads check or shape the text where needed, and passes the controller's task to
 * runImport(). Unusable input returns early and leaves the dialog open. An import that yields a
 * result is stored in m_result before the dialog finishes as accepted, and show() copies it from
 * there. The dialogs differ mainly in their fields: fixed ones in four of them, a list of rows
 * that grows and shrinks in the promo calendar.
 */
#include "src/features/knowledge/widgets/knowledge_import_dialogs.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_button.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/field_styles.h"
#include "src/widgets/ds/scroll_area_keys.h"
#include "src/core/async/signal_or_gone.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A column of inputs that scrolls inside a dialog of fixed height.
QVBoxLayout *scrollingColumn(QWidget *card, QVBoxLayout *into)
{
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so with the horizontal bar off the inputs shrink to
    // fit instead of being cut off at the right.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(page);
    // Keeps the inputs 8 px off the page's right edge, on the side of the vertical scroll bar.
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);
    // The scroll area takes ownership of the page here. The page's layout has to be in place
    // before this call, or widgets added to the column later may not show.
    scroll->setWidget(page);
    page->setAutoFillBackground(false); // setWidget turned it on: the card shows through
    // The stretch of 1 gives the scroll area the body's spare height, so a long form scrolls
    // instead of growing the dialog.
    into->addWidget(scroll, 1);
    return column;
}

} // namespace

// ---- shared ---------------------------------------------------------------------------------

QCoro::Task<> KnowledgeImportDialog::runImport(QCoro::Task<std::optional<KnowledgeBootstrapResult>> import)
{
    // The dialog can be deleted while the import is awaited, and the coroutine would then resume
    // with a dangling this. No member may be touched after the co_await until self has been
    // checked.
    QPointer self(this);
    // The rest of a double press starts no second import (see requestSubmit()).
    press_gate::shut(this);
    // The task is a by-value parameter, so this coroutine's frame keeps it alive for the whole
    // wait.
    std::optional<KnowledgeBootstrapResult> result = co_await std::move(import);
    if (!self || !result)
        co_return; // gone, or failed: the inputs stay and the controller's sentence shows
    // Stored before finish(), because show() reads result() once it learns that the dialog was
    // accepted.
    m_result = result;
    finish(true);
}

// Returns a new dialog on every path. The promo case leaves the switch and shares the final
// return, and with no default label the compiler can warn when an action is added without a case.
KnowledgeImportDialog *KnowledgeImportDialog::create(KnowledgeBootstrapAction action, KnowledgeController &controller,
                                                     const QString &projectId, QWidget *host)
{
    switch (action) {
    case KnowledgeBootstrapAction::website: return new WebsiteBootstrapDialog(controller, projectId, host);
    case KnowledgeBootstrapAction::clientBrief: return new ClientBriefDialog(controller, projectId, host);
    case KnowledgeBootstrapAction::paste: return new PasteBootstrapDialog(controller, projectId, host);
    case KnowledgeBootstrapAction::constraints: return new ConstraintsBootstrapDialog(controller, projectId, host);
    case KnowledgeBootstrapAction::promo: break;
    }
    return new PromoCalendarDialog(controller, projectId, host);
}

// projectId and notice are taken by value because a coroutine may outlive the caller's arguments.
// The result is empty when the dialog is cancelled or goes away before finishing; a failed import
// does not end the wait, since runImport() then leaves the dialog open.
QCoro::Task<std::optional<KnowledgeBootstrapResult>> KnowledgeImportDialog::show(KnowledgeBootstrapAction action, QWidget *host,
                                                                                 KnowledgeController &controller,
                                                                                 QString projectId, NoticeShower notice)
{
    // A QPointer, since the dialog may be destroyed during the wait, for example together with its
    // host; it is checked again before use.
    QPointer<KnowledgeImportDialog> dialog = create(action, controller, projectId, host);
    dialog->setNoticeShower(std::move(notice));
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &KnowledgeDialog::finished);
    const std::optional<bool> accepted = co_await finished;
    std::optional<KnowledgeBootstrapResult> result;
    // Three outcomes meet here: no value means the dialog never reported an end, false means it
    // closed without accepting, and true means runImport() has filled in the result.
    if (accepted && dialog) {
        if (*accepted)
            result = dialog->result();
        // The result has been copied out by now. Deletion is deferred because this code may be
        // resuming from within the dialog's own finished signal, where a plain delete would
        // destroy the sender under its own call.
        dialog->deleteLater();
    }
    co_return result;
}

// ---- website --------------------------------------------------------------------------------

WebsiteBootstrapDialog::WebsiteBootstrapDialog(KnowledgeController &controller, QString projectId, QWidget *host)
    : KnowledgeImportDialog(controller,
                            {.title = QStringLiteral("Bootstrap from website"),
                             .intro = QStringLiteral("We'll fetch the page, extract brand/business facts, and add them as suggestions for your review."),
                             .primaryLabel = QStringLiteral("Extract knowledge"),
                             .width = 480},
                            host)
    , m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("website-bootstrap-dialog"));
    m_url = new BriskoTextField({.label = QStringLiteral("Website URL"),
                                 .hint = QStringLiteral("https://example.com"),
                                 .validator = [](const QString &text) -> std::optional<QString> {
                                     if (!knowledge_payloads::isWebsiteInputValid(text))
                                         return QStringLiteral("Enter a website URL");
                                     return std::nullopt;
                                 },
                                 .onSubmitted = [this](const QString &) { requestSubmit(); },
                                 .autofocus = true},
                                card());
    // This only advises input methods and on-screen keyboards. It does not check the text, which
    // is the validator's task.
    m_url->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    text_limits::limit(m_url->editor(), cloud::limits::kMaxUrl);
    body()->addWidget(m_url);
}

QWidget *WebsiteBootstrapDialog::focusOnOpen() const
{
    return m_url->editor();
}

void WebsiteBootstrapDialog::submit()
{
    if (!m_url->validate())
        return;
    // The text passes through websiteUrl() first, so the controller gets the prepared address and
    // not the raw input. The task returned by runImport() is dropped on purpose: a QCoro task
    // starts at once and runs on without its handle.
    runImport(controller().bootstrapWebsite(m_projectId, knowledge_payloads::websiteUrl(m_url->text())));
}

// ---- pasted notes ---------------------------------------------------------------------------

PasteBootstrapDialog::PasteBootstrapDialog(KnowledgeController &controller, QString projectId, QWidget *host)
    : KnowledgeImportDialog(controller,
                            {.title = QStringLiteral("Paste brief or notes"),
                             .primaryLabel = QStringLiteral("Extract for review"),
                             .width = 520},
                            host)
    , m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("paste-bootstrap-dialog"));
    m_label = new BriskoTextField({.label = QStringLiteral("Source label"),
                                   .hint = QStringLiteral("e.g. Kickoff call · 8 Aug"),
                                   .initialValue = QStringLiteral("Discovery notes")},
                                  card());
    text_limits::limit(m_label->editor(), cloud::limits::kMaxKnowledgeTitle);
    body()->addWidget(m_label);
    body()->addSpacing(12);
    m_notes = new BriskoTextField({.label = QStringLiteral("Notes"),
                                   .hint = QStringLiteral("Paste discovery notes, brand guidelines, or a brief…"),
                                   .validator = [](const QString &text) -> std::optional<QString> {
                                       // Blanks at both ends don't count: 38 letters with 5
                                       // trailing spaces make 43 characters but trim to 38 and are
                                       // refused, while exactly 40 after trimming pass. Blanks
                                       // inside the text do count.
                                       if (text.trimmed().size() < 40)
                                           return QStringLiteral("Paste at least a short brief (40+ characters)");
                                       return std::nullopt;
                                   },
                                   .autofocus = true,
                                   .maxLines = 14,
                                   .minLines = 8},
                                  card());
    text_limits::limit(m_notes->editor(), cloud::limits::kMaxKnowledgeSource);
    body()->addWidget(m_notes);
}

QWidget *PasteBootstrapDialog::focusOnOpen() const
{
    // The source label already has a starting value, so the focus goes to the field that must be
    // filled.
    return m_notes->editor();
}

void PasteBootstrapDialog::submit()
{
    if (!m_notes->validate())
        return;
    const QString label = m_label->text().trimmed();
    // A label that was cleared or holds only spaces becomes "Pasted brief", so the label sent is
    // never empty. The notes go out as typed, since trimming served only the length check.
    runImport(controller().bootstrapPaste(m_projectId, label.isEmpty() ? QStringLiteral("Pasted brief") : label, m_notes->text()));
}

// ---- client brief ---------------------------------------------------------------------------

ClientBriefDialog::ClientBriefDialog(KnowledgeController &controller, QString projectId, QWidget *host)
    : KnowledgeImportDialog(controller,
                            {.title = QStringLiteral("Client brief"),
                             .intro = QStringLiteral("Fill what you know — each non-empty field becomes accepted knowledge. Constraints and voice are pinned so the AI always applies them."),
                             .primaryLabel = QStringLiteral("Save brief as knowledge"),
                             .width = 560,
                             .height = 520},
                            host)
    , m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("client-brief-dialog"));
    struct BriefField {
        const char *label;
        const char *hint;
        int lines;
    };
    // Rows are matched with knowledge_payloads::briefKeys() by position alone. Both lists must
    // keep the same order, and there must be a row for every key, so add, remove or move entries
    // in both places together.
    static const BriefField kBriefFields[] = {
        {"Brand name", "", 1},
        {"Positioning", "Who you are and what makes you different", 2},
        {"Brand voice & tone", "e.g. Confident, plain-spoken, never hypey", 2},
        {"Ideal customer / ICP", "", 2},
        {"Products & offers", "", 2},
        {"Primary marketing goal", "", 2},
        {"KPIs", "e.g. CPA < $40, ROAS > 2.5", 2},
        {"Budget & bidding rules", "Caps, pacing, platforms that need approval", 2},
        {"Geographic focus", "", 2},
        {"Exclusions", "Audiences, geos, or categories to avoid", 2},
        {"Never say / claim", "Legal or brand claims to avoid", 2},
        {"Competitors", "", 2},
        {"Seasonality notes", "Peak periods, quiet months, launch windows", 2},
        {"Past decisions & tests", "What already failed or won", 2},
        {"Stakeholder preferences", "Reporting style, creative likes/dislikes", 2},
    };
    body()->addSpacing(4);
    QVBoxLayout *column = scrollingColumn(card(), body());
    const QStringList &keys = knowledge_payloads::briefKeys();
    for (int i = 0; i < keys.size(); ++i) {
        // With i = 6, for instance, the seventh key gets the "KPIs" label and hint. The loop runs
        // over the keys, so the table must have at least as many rows.
        const BriefField &entry = kBriefFields[i];
        // Created without a parent; adding it to the column makes the scrolled page its owner. It
        // has no validator because any single field may stay empty.
        auto *field = new BriskoTextField({.label = QString::fromUtf8(entry.label),
                                           .hint = QString::fromUtf8(entry.hint),
                                           .maxLines = entry.lines,
                                           .minLines = entry.lines});
        text_limits::limit(field->editor(), cloud::limits::kMaxKnowledgeSource);
        column->addWidget(field);
        column->addSpacing(12);
        // Keeps the key next to its field, in form order, for field() and submit(). The pointer
        // does not own the field.
        m_fields.append({keys.at(i), field});
    }
}

// Searches the pairs in order and compares keys exactly. A key the form does not have gives
// nullptr, so callers must check.
BriskoTextField *ClientBriefDialog::field(const QString &key) const
{
    for (const auto &[k, field] : m_fields) {
        if (k == key)
            return field;
    }
    return nullptr;
}

// Collects every field, blank ones included, and leaves it to brief() to build the map. Whether
// there is anything to save is judged on that map, so an empty one shows the notice and starts no
// import.
void ClientBriefDialog::submit()
{
    QList<std::pair<QString, QString>> texts;
    for (const auto &[key, field] : m_fields)
        texts.append({key, field->text()});
    const QVariantMap brief = knowledge_payloads::brief(texts);
    if (brief.isEmpty()) {
        notice(QStringLiteral("Fill in at least one field."));
        return;
    }
    runImport(controller().bootstrapBrief(m_projectId, brief));
}

// ---- constraints ----------------------------------------------------------------------------

ConstraintsBootstrapDialog::ConstraintsBootstrapDialog(KnowledgeController &controller, QString projectId, QWidget *host)
    : KnowledgeImportDialog(controller,
                            {.title = QStringLiteral("Hard constraints"),
                             .intro = QStringLiteral("One constraint per line. These are pinned and always injected into the AI (brand safety, legal, exclusions)."),
                             .primaryLabel = QStringLiteral("Save constraints"),
                             .width = 480},
                            host)
    , m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("constraints-bootstrap-dialog"));
    // There is no validator here: submit() judges the input by the items parsed from it, not by
    // the raw text.
    m_text = new BriskoTextField({.label = QStringLiteral("Constraints"),
                                  .hint = QStringLiteral("Never claim medical results\nNo targeting under 25\nExclude competitor brand terms"),
                                  .autofocus = true,
                                  .maxLines = 10,
                                  .minLines = 6},
                                 card());
    text_limits::limit(m_text->editor(), cloud::limits::kMaxKnowledgeSource);
    body()->addWidget(m_text);
}

QWidget *ConstraintsBootstrapDialog::focusOnOpen() const
{
    return m_text->editor();
}

void ConstraintsBootstrapDialog::submit()
{
    // The whole text becomes a list of items. When none come out of it, the notice is shown, the
    // text stays as typed and the controller is not called.
    const QVariantList items = knowledge_payloads::constraints(m_text->text());
    if (items.isEmpty()) {
        notice(QStringLiteral("Add at least one constraint (one per line)."));
        return;
    }
    runImport(controller().bootstrapConstraints(m_projectId, items));
}

// ---- promotion calendar ---------------------------------------------------------------------

PromoCalendarDialog::PromoCalendarDialog(KnowledgeController &controller, QString projectId, QWidget *host)
    : KnowledgeImportDialog(controller,
                            {.title = QStringLiteral("Promo calendar"),
                             .intro = QStringLiteral("Upcoming launches and sales become seasonality knowledge the AI can plan around."),
                             .primaryLabel = QStringLiteral("Save promos"),
                             .width = 560,
                             .height = 420},
                            host)
    , m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("promo-calendar-dialog"));
    QVBoxLayout *column = scrollingColumn(card(), body());
    // Rows live in a layout of their own, placed ahead of the button in the column. A row appended
    // to m_list therefore lands below the other rows but still above "Add promo".
    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(16);
    column->addLayout(m_list);
    column->addSpacing(8);
    m_add = new BriskoButton(nullptr, QStringLiteral("Add promo"), ButtonVariant::Ghost);
    m_add->setIconName(QStringLiteral("plus"));
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // Focus on the button is taken as the sign of a keyboard press. It is read before addRow()
        // changes the form.
        const bool byKeys = m_add->hasFocus();
        addRow();
        // The new row pushes the button down out of sight: the keyboard goes on into the row's
        // name, shown once laid out.
        if (!byKeys)
            return;
        // addRow() has just appended the new row, so last() is that row.
        QWidget *name = m_rows.last().name->editor();
        name->setFocus(Qt::TabFocusReason);
        // The name editor is the timer's context object, so if its row is deleted before the timer
        // fires, the callback is dropped instead of using a dead pointer.
        QTimer::singleShot(0, name, [name] {
            // Delivers pending layout requests now. Otherwise the reveal could work from positions
            // calculated before the row was added and scroll to the wrong place.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            scroll_area_keys::revealInAreas(name, nullptr, 12);
        });
    });
    column->addWidget(m_add, 0, Qt::AlignLeft);
    column->addStretch();
    // No row can be added by the button while the controller is busy. The explicit this-> is
    // needed because the constructor's parameter hides the controller() accessor inside the
    // lambda.
    connect(&controller, &KnowledgeController::changed, this, [this] { m_add->setEnabled(!this->controller().busy()); });
    // The form opens with one empty row. This comes last because addRow() needs m_list to exist
    // already.
    addRow();
}

// Builds one promo from top to bottom: name with its remove button, summary, then the two dates.
// The row is recorded in m_rows before renumber() runs, since that call sets its label text and
// decides whether its remove button shows.
void PromoCalendarDialog::addRow()
{
    // Has no parent until m_list->addWidget() below hands it to the scrolled page. It owns the
    // row's widgets, so deleting the box frees them all.
    auto *box = new QWidget;
    auto *rowLayout = new QVBoxLayout(box);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    // Only the box is known yet. The other pointers must be filled in before the row is appended,
    // because m_rows stores a copy.
    Row row{box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The name's label carries the row's number, so it is the dialog's own.
    row.nameLabel = new DsText(QString(), [box](const Theme &t) { return briskoFieldLabelStyle(t, box->isEnabled()); }, box);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(6); // as a field's own label
    nameColumn->addWidget(row.nameLabel);
    rowLayout->addLayout(nameColumn);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    row.name = new BriskoTextField({}, box);
    text_limits::limit(row.name->editor(), cloud::limits::kMaxKnowledgeTitle);
    top->addWidget(row.name, 1);
    auto *remove = new DsIconButton(QStringLiteral("x"), 16, QStringLiteral("Remove"), box);
    // Captures the box and not an index: indexes shift when an earlier row is removed, while the
    // box identifies its row for as long as it exists.
    connect(remove, &QAbstractButton::clicked, this, removal_guard::guarded(card(), [this, box] { removeRow(box); }));
    top->addWidget(remove, 0, Qt::AlignVCenter);
    row.remove = remove;
    nameColumn->addLayout(top);
    row.summary = new BriskoTextField({.label = QStringLiteral("What the AI should remember"),
                                       .hint = QStringLiteral("BFCM 20% off sitewide; pause prospecting day-of"),
                                       .maxLines = 2,
                                       .minLines = 2},
                                      box);
    text_limits::limit(row.summary->editor(), cloud::limits::kMaxKnowledgeSummary);
    rowLayout->addWidget(row.summary);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(12);
    row.start = new BriskoTextField({.label = QStringLiteral("Start (optional)"), .hint = QStringLiteral("2026-11-25")}, box);
    row.end = new BriskoTextField({.label = QStringLiteral("End (optional)"), .hint = QStringLiteral("2026-12-02")}, box);
    text_limits::limit(row.start->editor(), cloud::limits::kMaxNumberText);
    text_limits::limit(row.end->editor(), cloud::limits::kMaxNumberText);
    dates->addWidget(row.start, 1);
    dates->addWidget(row.end, 1);
    rowLayout->addLayout(dates);
    m_rows.append(row);
    m_list->addWidget(box);
    renumber();
}

// Looks the row up by its box. A box that is not in the list removes nothing.
void PromoCalendarDialog::removeRow(QWidget *box)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).box == box) {
            // The row leaves the list before its widgets go, so neither renumber() nor a later
            // submit() can reach fields that are due for deletion.
            m_rows.removeAt(i);
            // Hidden at once so that the layout closes the gap without waiting for the deferred
            // deletion.
            box->hide();
            box->deleteLater(); // its remove button is the one being clicked
            break;
        }
    }
    // Closes the gap in the numbers: after the second of three rows is removed, the former "Promo
    // 3 name" reads "Promo 2 name".
    renumber();
}

// Brings labels and remove buttons in line with m_rows, and must run after every change to that
// list. A single row hides its remove button, so the user cannot empty the form; with two rows,
// both show it.
void PromoCalendarDialog::renumber()
{
    const bool removable = m_rows.size() > 1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows.at(i).nameLabel->setText(QStringLiteral("Promo %1 name").arg(i + 1));
        m_rows.at(i).remove->setVisible(removable);
    }
}

void PromoCalendarDialog::submit()
{
    // Rows are passed on in display order, blank ones included, with the dates still as plain
    // text. Interpreting them is left to promos().
    QList<knowledge_payloads::PromoRowText> texts;
    for (const Row &row : m_rows)
        texts.append({row.name->text(), row.summary->text(), row.start->text(), row.end->text()});
    const knowledge_payloads::PromoPayload payload = knowledge_payloads::promos(texts);
    // A notice from promos() means the rows are not ready to send: it is shown as it is, and
    // nothing is imported, not even the items that were built.
    if (!payload.notice.isEmpty()) {
        notice(payload.notice);
        return;
    }
    runImport(controller().bootstrapPromo(m_projectId, payload.items));
}
