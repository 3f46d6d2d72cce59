/*
 * Asks before runs are deleted, deletes them through the backend and words the outcome.
 * studioConfirmDelete turns the runs into texts and passes them to studioConfirm, which opens the
 * dialog and waits for it to close; the answer comes back through a flag that dialog and coroutine
 * share. studioDeleteRuns does not ask anything itself, so a caller that wants the question has to
 * await the confirmation first. It then awaits one backend call per run, gathers the ids that
 * failed and ends with one notice.
 */
#include "src/features/studio/library/studio_library_delete.h"

#include "src/core/async/signal_or_gone.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_dialog.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/ds_text.h"

#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The confirmation: a 400 wide studio dialog whose filled (destructive) button is the only way
// to a yes. Its parts are named after the question: "<name>-confirmation", "-body", "-confirm".
class Confirmation : public StudioDialog {
public:
    Confirmation(QWidget *anchor, const StudioConfirmTexts &texts, std::shared_ptr<bool> confirmed)
        : StudioDialog(anchor, texts.title, 400, std::nullopt)
        , m_confirmed(std::move(confirmed))
    {
        setObjectName(texts.name + QStringLiteral("-confirmation"));
        // One text per paragraph: the blank line between them is their spacing.
        auto *column = studioColumn(body(), 12);
        for (const QString &paragraph : texts.body.split(QStringLiteral("\n\n"))) {
            auto *text = studioText(paragraph, [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 13, {.height = 1.5}); },
                                    body(), 6);
            // All paragraphs of the body get this same object name, so a lookup by name can find
            // several.
            text->setObjectName(texts.name + QStringLiteral("-body"));
            column->addWidget(text);
        }
        // Keeping only closes the dialog: the flag stays false, which reads as no.
        addAction(studioTextButton(texts.keep, [this] { finish(); }));
        // The dark palette's `bad` is a light red: its label is dark, as on the other filled buttons.
        auto *label = studioText(texts.confirm, [](const StudioPalette &p) { return studioSans(600, p.dark ? p.onInverse : QColor(Qt::white), 13); });
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const StudioPalette &palette = StudioPalette::of(anchor);
        // The yes is written before finish(), so whatever resumes on the closing already finds the
        // flag set.
        auto *confirm = new StudioTap(label, {.onTap = [this] { *m_confirmed = true; finish(); }, .radius = 8,
                                              .hover = palette.bad.darker(115), .base = palette.bad,
                                              .padding = QMargins(14, 0, 14, 0), .height = 34});
        // The cast relies on the tap's own layout being a QVBoxLayout; with another layout class
        // there it would be undefined behaviour.
        static_cast<QVBoxLayout *>(confirm->layout())->setAlignment(label, Qt::AlignCenter);
        confirm->setObjectName(texts.name + QStringLiteral("-confirm"));
        confirm->setAccessibleName(texts.confirm);
        addAction(confirm);
    }

private:
    // Owned together with the coroutine in studioConfirm, so the answer can still be read once the
    // dialog is gone.
    std::shared_ptr<bool> m_confirmed;
};

} // namespace

StudioDeleteTexts StudioDeleteTexts::of(const QList<StudioJob> &runs)
{
    const qsizetype n = runs.size();
    StudioDeleteTexts texts;
    texts.title = n == 1 ? QStringLiteral("Delete this creative?") : QStringLiteral("Delete %1 creatives?").arg(n);
    texts.button = n == 1 ? QStringLiteral("Delete") : QStringLiteral("Delete %1").arg(n);
    texts.body = QStringLiteral("The variants, crops and text versions are removed from the library for everyone in this workspace.");
    // The ads are summed over all the runs and get a paragraph only when there are some: three
    // runs used in 2, 0 and 3 ads give "5 ads made from them keep running". The blank line before
    // it makes the dialog show it as a text of its own.
    int ads = 0;
    for (const StudioJob &run : runs)
        ads += run.adsUsedIn();
    if (ads > 0)
        texts.body += QStringLiteral("\n\n%1 ad%2 made from %3 keep running — each platform keeps its own copy of the file.")
                          .arg(ads)
                          .arg(ads == 1 ? QString() : QStringLiteral("s"))
                          .arg(n == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return texts;
}

QString studioDeleteNotice(int deleted, int failed, const QString &lastSentence)
{
    if (failed > 0) {
        QString text;
        if (deleted > 0)
            text = QStringLiteral("%1 deleted. ").arg(deleted);
        // The sentence is appended after arg() has run, so a percent sign inside it is not taken
        // for a placeholder. With nothing deleted the first half is left out.
        return text + QStringLiteral("%1 couldn’t be: ").arg(failed) + lastSentence;
    }
    return deleted == 1 ? QStringLiteral("Creative deleted.") : QStringLiteral("%1 creatives deleted.").arg(deleted);
}

QCoro::Task<bool> studioConfirm(QWidget *context, StudioConfirmTexts texts)
{
    auto confirmed = std::make_shared<bool>(false);
    auto *dialog = new Confirmation(context, texts, confirmed);
    dialog->openOn();
    auto closed = signalOrGone(dialog, &ModalOverlay::closed);
    const bool fired = co_await closed;
    // Both are needed: Cancel closes the dialog with the flag still false, and a wait that ended
    // without the signal counts as no.
    co_return fired && *confirmed;
}

QCoro::Task<bool> studioConfirmDelete(QWidget *context, QList<StudioJob> runs)
{
    const StudioDeleteTexts texts = StudioDeleteTexts::of(runs);
    StudioConfirmTexts question{QStringLiteral("studio-delete"), texts.title, texts.body, QStringLiteral("Cancel"), texts.button};
    // This is no coroutine: it hands on studioConfirm's task. The question is moved into that
    // coroutine's by-value parameter, so it does not depend on this function's locals.
    return studioConfirm(context, std::move(question));
}

QCoro::Task<QSet<QString>> studioDeleteRuns(QWidget *context, std::shared_ptr<const ProjectStudioBackend> backend,
                                            QList<StudioJob> runs, StudioNoticeHost notice)
{
    // The widget can be destroyed during any of the awaits below, so it is watched here and tested
    // again before the notice.
    QPointer<QWidget> host(context);
    QSet<QString> failed;
    QString sentence;
    int deleted = 0;
    for (const StudioJob &run : runs) {
        // The try sits inside the loop, so a failure ends this run's turn and the next one still
        // goes. Handlers are tried in order, which is why the studio's own exception, with its
        // readable sentence, comes before the general ones.
        try {
            co_await backend->deleteRun(run.id);
            ++deleted;
        } catch (const StudioServiceException &failure) {
            failed.insert(run.id);
            sentence = failure.message();
        } catch (const std::exception &failure) {
            // Not the studio's own failure: it still counts for this run alone.
            qWarning().noquote() << "[studio] deleting run" << run.id << "failed:" << failure.what();
            failed.insert(run.id);
            sentence = StudioService::unavailableSentence();
        } catch (...) {
            qWarning().noquote() << "[studio] deleting run" << run.id << "failed";
            failed.insert(run.id);
            sentence = StudioService::unavailableSentence();
        }
    }
    // Without a widget or a notice function the outcome goes untold, but the failed ids are still
    // returned.
    if (host && notice)
        notice(host, studioDeleteNotice(deleted, int(failed.size()), sentence), studioNoticeMs);
    co_return failed;
}
