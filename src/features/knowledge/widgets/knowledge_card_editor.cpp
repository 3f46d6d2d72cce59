/*
 * Lets the user write or edit a knowledge card in a modal dialog and saves it through the
 * controller. show() opens the editor and waits for its finished signal; the primary button leads
 * to submit(), which validates both texts and starts save(). A successful save ends in
 * finish(true), which emits that signal and so resumes show(). After a failed save the dialog
 * stays open, with the controller's error shown by the base class. Since the dialog may be closed
 * or destroyed during a save, the coroutines check that it still exists before they touch it
 * again.
 */
#include "src/features/knowledge/widgets/knowledge_card_editor.h"

#include "cloud/value_limits.h"

#include "src/design/theme/app_theme.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/widgets/knowledge_switch.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"
#include "src/core/async/signal_or_gone.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Returns the message as the error, or nullopt when the text passes. Trimming makes a text of
// spaces alone count as empty.
std::optional<QString> required(const QString &text, const QString &message)
{
    return text.trimmed().isEmpty() ? std::optional<QString>(message) : std::nullopt;
}

} // namespace

// The base class is built first, so its options read `existing` before it is moved into
// m_existing; m_chosen comes later and must read the member. The width adds the dialog's two side
// margins of 24 to leave 460 for the inputs. With barrierCloses set, the dialog can be closed even
// while a save is running.
KnowledgeCardEditor::KnowledgeCardEditor(KnowledgeController &controller, QString projectId,
                                         std::optional<KnowledgeCard> existing, QWidget *host)
    : KnowledgeDialog(controller,
                      {.title = existing ? QStringLiteral("Edit knowledge") : QStringLiteral("Add knowledge"),
                       .primaryLabel = existing ? QStringLiteral("Save") : QStringLiteral("Add"),
                       .width = 460 + 48,
                       .barrierCloses = true},
                      host)
    , m_projectId(std::move(projectId))
    , m_existing(std::move(existing))
    , m_chosen(m_existing ? m_existing->category : KnowledgeCategory::marketingLearning)
{
    setObjectName(QStringLiteral("knowledge-card-editor"));
    QWidget *form = card();
    // The title's submit handler tests this pointer, and the summary field is only built further
    // down; until then it must be null, not indeterminate.
    m_summary = nullptr;
    m_title = new BriskoTextField({.label = QStringLiteral("Title"),
                                   .hint = QStringLiteral("e.g. Winning audience: Women 25–34"),
                                   .initialValue = m_existing ? m_existing->title : QString(),
                                   .validator = [](const QString &t) { return required(t, QStringLiteral("Please enter a title")); },
                                   .onSubmitted = [this](const QString &) { if (m_summary) m_summary->editor()->setFocus(); },
                                   .autofocus = true,
                                   .maxLength = int(cloud::limits::kMaxKnowledgeTitle)},
                                  form);
    body()->addWidget(m_title);
    body()->addSpacing(16);

    m_category = new BriskoSelect(form);
    QList<BriskoSelectItem> items;
    // Each item carries the category's number as its value, which the change handler casts back to
    // the enum.
    for (KnowledgeCategory category : allKnowledgeCategories())
        items << BriskoSelectItem{int(category), categoryLabel(category), {}, {}};
    m_category->setItems(items);
    m_category->setBoxHeight(36);
    m_category->setValue(int(m_chosen));
    m_category->setOnChanged([this](const QVariant &value) {
        if (!value.isValid())
            return; // an empty choice keeps the current one
        // save() reads m_chosen, not the select, so the two have to change together.
        m_chosen = KnowledgeCategory(value.toInt());
        m_category->setValue(value);
    });
    body()->addWidget(new BriskoField(QStringLiteral("Category"), m_category, true, form));
    body()->addSpacing(16);

    m_summary = new BriskoTextField({.label = QStringLiteral("What should the AI remember?"),
                                     .hint = QStringLiteral("e.g. Women 25–34 consistently deliver the best ROAS on Meta prospecting."),
                                     .initialValue = m_existing ? m_existing->summary : QString(),
                                     .validator = [](const QString &t) { return required(t, QStringLiteral("Please describe the learning")); },
                                     .maxLines = 4,
                                     .minLines = 3,
                                     .maxLength = int(cloud::limits::kMaxKnowledgeSummary)},
                                    form);
    body()->addWidget(m_summary);
    body()->addSpacing(8);

    auto *row = new QWidget(form);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 0);
    rowLayout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DsText(QStringLiteral("Always apply"), [](const Theme &t) { return t.text.titleSmall.withColor(t.colors.ink); }, row));
    auto *line = new DsText(QStringLiteral("Pinned cards are always injected into chat (best for voice, legal, and hard exclusions)."),
                            [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, row);
    line->setMaxLines(2);
    texts->addWidget(line);
    rowLayout->addLayout(texts, 1);
    auto *toggle = new KnowledgeSwitch(row);
    toggle->setObjectName(QStringLiteral("always-apply"));
    // A new card starts unpinned, as the test stops at the empty m_existing.
    toggle->setChecked(m_existing && m_existing->pinned);
    rowLayout->addWidget(toggle, 0, Qt::AlignVCenter);
    m_pinned = toggle;
    body()->addWidget(row);
}

QWidget *KnowledgeCardEditor::focusOnOpen() const
{
    return m_title->editor();
}

bool KnowledgeCardEditor::holdsEdits() const
{
    const QString title = m_existing ? m_existing->title : QString();
    const QString summary = m_existing ? m_existing->summary : QString();
    // The comparison is exact, so even an added space counts as an edit, while a changed category
    // or switch does not.
    return m_title->text() != title || m_summary->text() != summary;
}

void KnowledgeCardEditor::submit()
{
    // Both checks run, so both messages can show at once.
    const bool titleOk = m_title->validate();
    const bool summaryOk = m_summary->validate();
    if (!titleOk || !summaryOk)
        return;
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    save(m_title->text(), m_summary->text());
}

QCoro::Task<> KnowledgeCardEditor::save(QString title, QString summary)
{
    // Guards against the editor being deleted during the co_await below. The controller reference,
    // pin and category are taken into locals before that point.
    QPointer self(this);
    KnowledgeController &controller = this->controller();
    const bool pinned = m_pinned->isChecked();
    const KnowledgeCategory category = m_chosen;
    if (!m_existing) {
        const std::optional<KnowledgeCard> card = co_await controller.create(m_projectId, title, summary, category, pinned);
        // No card means that creating failed; the dialog then stays open with the typed text.
        if (!self || !card)
            co_return;
    } else {
        co_await controller.update(m_projectId, m_existing->id, title, summary, category, pinned);
        // update() yields no result here, so an empty error text is the sign of success. `self` is
        // tested first, so a closed and deleted editor ends the coroutine straight away.
        if (!self || !controller.error().isEmpty())
            co_return;
    }
    // Has no effect if the user closed the dialog during the save: finish() returns early once it
    // is no longer open, and show() has already received false.
    finish(true);
}

QCoro::Task<bool> KnowledgeCardEditor::show(QWidget *host, KnowledgeController &controller, QString projectId,
                                            std::optional<KnowledgeCard> existing)
{
    QPointer<KnowledgeCardEditor> editor = new KnowledgeCardEditor(controller, projectId, existing, host);
    editor->open();
    auto finished = signalOrGone(editor.data(), &KnowledgeDialog::finished);
    const std::optional<bool> saved = co_await finished;
    if (!saved)
        co_return false; // the editor went away with its host
    // The pointer is tested again because the editor may be gone by the time the coroutine
    // resumes. Deletion is deferred, as this code can be running inside the editor's own signal.
    if (editor)
        editor->deleteLater();
    co_return *saved;
}
