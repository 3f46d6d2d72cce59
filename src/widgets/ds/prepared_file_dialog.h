#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The toolkit's file dialog, made ahead. Its first showing in a session makes its folder model
// and views and decodes their icons and fonts, which would hold the window for several frames at
// the moment of the click; a dialog is made and drawn once off screen while the program idles,
// and the next dialog asked for is that one.
namespace prepared_file_dialog {

// Makes one dialog on later idle turns (its standard icons decoded one a turn, then the dialog
// made on one, drawn off screen on another and its window made on a third; none holds the window
// long), unless one is ready or on its way. Cheap to call often: screens that offer a file
// dialog call it when shown, naming themselves so that the dialog is made in their window.
void prepareAhead(QWidget *host = nullptr);

// A file dialog for `host`'s window, as `new QFileDialog(window, caption, path, filter)` makes
// it (`path` a folder, or a file whose folder is opened with the file's name chosen): the
// prepared one when it is ready, else a new one. Its name field stops at a file's longest name
// (cloud::limits::kMaxFileName). When it closes (after `finished` is handled)
// it goes back, set back as a new one is, to be taken again: it is not deleted then, which would
// hold the window (its settings written to disk, its folder model's thread ended). One deleted
// meanwhile is prepared again. Its own windows (its files menu, that menu's question) close with
// it, and it is deleted only at the level of event loop it was used at, never inside theirs.
QFileDialog *take(QWidget *host, const QString &caption, const QString &path = QString(), const QString &filter = QString());

// Whether a prepared dialog waits to be taken.
bool isReady();

} // namespace prepared_file_dialog
