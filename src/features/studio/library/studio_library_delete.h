#pragma once

#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class ProjectStudioBackend;
class QWidget;

// The texts of the deletion confirmation for these runs.
struct StudioDeleteTexts {
    QString title;  // "Delete this creative?" / "Delete 3 creatives?"
    QString body;   // what goes, and how many ads keep running
    QString button; // "Delete" / "Delete 3"
    static StudioDeleteTexts of(const QList<StudioJob> &runs);
};

// The notice after deleting: "Creative deleted.", "3 creatives deleted.", or with failures
// "2 deleted. 1 couldn’t be: <the last failure's sentence>".
QString studioDeleteNotice(int deleted, int failed, const QString &lastSentence);

// A question before something of the person's goes: the title, the body (paragraphs split at
// blank lines), the button that keeps it and the destructive one.
struct StudioConfirmTexts {
    QString name; // the object-name stem of the dialog's parts
    QString title;
    QString body;
    QString keep;
    QString confirm;
};

// Asks in a 400 wide dialog over the window of `context`; true only when the user pressed the
// destructive button. A tap beside the dialog or Escape counts as no.
QCoro::Task<bool> studioConfirm(QWidget *context, StudioConfirmTexts texts);

// Asks before deleting the runs (a 400 wide dialog over the window of `context`); true only when
// the user pressed the delete button. A tap beside the dialog or Escape counts as no.
QCoro::Task<bool> studioConfirmDelete(QWidget *context, QList<StudioJob> runs);

// Deletes the runs one after the other through the backend, trying every run whatever happened
// to the ones before, tells the outcome in one notice and returns the ids of the runs whose
// deletion failed. A studio failure keeps its sentence; any other failure counts for its run with
// a general sentence (the details go to the log). Deleted runs leave the library when its stream
// delivers again. `context` only hosts the notice; it may go away meanwhile.
QCoro::Task<QSet<QString>> studioDeleteRuns(QWidget *context, std::shared_ptr<const ProjectStudioBackend> backend,
                                            QList<StudioJob> runs, StudioNoticeHost notice);
