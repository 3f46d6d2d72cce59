#pragma once

#include "src/widgets/shell/modal_overlay.h"

#include <functional>

class BriskoButton;
class BusySpinner;
class DsText;
class KnowledgeController;
class QVBoxLayout;

// The frame every knowledge dialog shares, shown inside the window it belongs to (a modal
// overlay): a card with the title, an optional muted introduction, the dialog's own inputs, the
// controller's error sentence and the actions "Cancel" and the primary one. It follows the
// controller: while it is busy both buttons are disabled, the primary one shows a progress
// circle, and only a dialog that a click outside closes can be closed. The imports keep what was
// typed: a click beside them does nothing. In every one, a click beside, the window's close and
// Escape ask before they throw typed text away.
class KnowledgeDialog : public ModalOverlay {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString intro{};        // empty: none
        QString primaryLabel;
        int width = 480;
        int height = 0;       // 0: as tall as the content
        bool barrierCloses = false; // a click outside closes, also while busy (so does Escape, unless it would lose typed text)
    };
    KnowledgeDialog(KnowledgeController &controller, const Options &options, QWidget *host);
    ~KnowledgeDialog() override;

    // Covers the window and focuses what focusOnOpen() names (else the card).
    void open();
    // Closes the dialog: finished(accepted) once; the overlay deletes itself afterwards.
    void finish(bool accepted);
    void dismiss() override;

    BriskoButton *cancelButton() const { return m_cancel; }
    BriskoButton *primaryButton() const { return m_primary; }
    // The error sentence shown under the inputs (empty: hidden).
    QString shownError() const;

signals:
    void finished(bool accepted);

protected:
    KnowledgeController &controller() const { return m_controller; }
    // Where the dialog's inputs go.
    QVBoxLayout *body() const { return m_body; }
    // Called by the primary button (and Enter where a dialog asks for it); not while busy.
    virtual void submit() = 0;
    virtual QWidget *focusOnOpen() const { return nullptr; }
    // Shows a transient notice over the window (the dialog's host decides how).
    void notice(const QString &text);

    void layoutCard() override;
    bool dismissible() const override;
    void barrierClicked() override;

public:
    using NoticeShower = std::function<void(QWidget *anchor, const QString &text, int ms)>;
    // How dialogs show their notices; set once by the page that opens them.
    void setNoticeShower(NoticeShower shower) { m_notice = std::move(shower); }
    void requestSubmit();

private:
    void refresh();

    KnowledgeController &m_controller;
    Options m_options;
    QVBoxLayout *m_body;
    DsText *m_error;
    BriskoButton *m_cancel;
    BriskoButton *m_primary;
    BusySpinner *m_spinner;
    NoticeShower m_notice;
};
