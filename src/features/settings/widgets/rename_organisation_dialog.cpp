/*
 * A modal card edits one name and hands the text back to a waiting coroutine. ask() builds the
 * dialog, opens it and suspends until it closes; both buttons, the field's submit and
 * escapePressed() lead to finish(), which stores the answer and then closes. The text is returned
 * as typed, neither trimmed nor compared with the old name, so a caller has to deal with an empty
 * or unchanged one.
 */
#include "src/features/settings/widgets/rename_organisation_dialog.h"

#include "cloud/value_limits.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/modal_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The barrier's dimming of the window behind, as the kit's other dialogs dim it.
constexpr qreal kBarrierOpacity = 0.54;
constexpr int kMaxLength = int(cloud::limits::kMaxOrganisationName);

} // namespace

RenameOrganisationDialog::RenameOrganisationDialog(QWidget *anchor, const QString &currentName)
    : ModalOverlay(anchor, ThemeTokens::withOpacity(AppTheme::of(anchor).scheme.scrim, kBarrierOpacity))
    , m_currentName(currentName)
{
    keepTypedText();
    setObjectName(QStringLiteral("rename-organisation-dialog"));
    auto *card = new ModalCard(this);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    column->addWidget(new DsText(QStringLiteral("Rename organisation"), [](const Theme &t) { return t.dialog.title; }, card));
    column->addSpacing(16);
    m_field = new BriskoTextField({.hint = QStringLiteral("Organisation name"),
                                   .initialValue = currentName,
                                   .onSubmitted = [this](const QString &text) { finish(text); },
                                   .maxLength = kMaxLength},
                                  card);
    m_field->setObjectName(QStringLiteral("rename-field"));
    m_field->setFixedWidth(360);
    const auto count = [this](const QString &text) { m_field->setCounterText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxLength)); };
    // The initial value was set before the connection below exists, so the counter is filled once
    // by hand. It counts UTF-16 units: "Acme" gives 4, and an emoji outside the basic plane gives
    // 2.
    count(currentName);
    connect(m_field, &BriskoTextField::textChanged, m_field, count);
    column->addWidget(m_field);
    column->addSpacing(20);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new BriskoButton(card, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_cancel->setObjectName(QStringLiteral("rename-cancel"));
    m_save = new BriskoButton(card, QStringLiteral("Save"), ButtonVariant::Primary);
    m_save->setObjectName(QStringLiteral("rename-save"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);
    card->adjustSize();
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { finish(m_field->text()); });
}

void RenameOrganisationDialog::open()
{
    ModalOverlay::open(m_field->editor());
}

bool RenameOrganisationDialog::holdsEdits() const
{
    // An exact comparison: a trailing space counts as an edit, while typing the old name back
    // counts as none.
    return m_field->text() != m_currentName;
}

void RenameOrganisationDialog::finish(std::optional<QString> result)
{
    // A second trigger after the dialog has closed must not replace the first answer.
    if (!isOpen())
        return;
    // Stored before close(), because ask() reads result() from the closed signal.
    m_result = std::move(result);
    close();
}

QCoro::Task<std::optional<QString>> RenameOrganisationDialog::ask(QWidget *anchor, QString currentName)
{
    QPointer<RenameOrganisationDialog> dialog = new RenameOrganisationDialog(anchor, currentName);
    dialog->open();
    std::optional<QString> result;
    // If the dialog did not stay open there is nothing to wait for, and the empty result is
    // returned.
    if (dialog && dialog->isOpen()) {
        // The result is read as the dialog closes: it deletes itself right after.
        QObject::connect(dialog.data(), &ModalOverlay::closed, dialog.data(), [&result, raw = dialog.data()] { result = raw->result(); });
        // The wait starts after the handler above is connected. Qt runs direct slots in connection
        // order, so the result is copied before the coroutine resumes.
        auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
        co_await closed;
    }
    co_return result;
}
