#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class BriskoButton;
class DsText;
class QScrollArea;
class QVBoxLayout;
class UpdateController;
class UpdateProgressBar;

// The update card: what changed, the installation's stage and progress, the failure sentence,
// and the buttons that install or open the download page. Everything shown comes from the
// controller; the card keeps nothing of its own. In its required form it says why the
// application is blocked.
class UpdateCard : public QWidget {
    Q_OBJECT
public:
    UpdateCard(UpdateController &controller, bool required, QWidget *parent = nullptr);

    static constexpr int maxWidth = 440;

    // The release notes as change lines: one per line, trimmed, without a leading bullet
    // ("-", "•", "*", "·") and the spaces after it; blank lines dropped.
    static QStringList changeLines(const QString &notes);
    // The primary button's words for the controller's state.
    static QString buttonLabel(const UpdateController &controller);

    bool required() const { return m_required; }
    void setRequired(bool required);
    // How far the card's shadow reaches beyond its box, on every side.
    int shadowMargin() const;
    int heightForCardWidth(int boxWidth) const;

    BriskoButton *primaryButton() const { return m_primary; }
    BriskoButton *manualButton() const { return m_manual; }
    DsText *hint() const { return m_hint; }
    DsText *errorText() const { return m_error; }
    UpdateProgressBar *progressBar() const { return m_progress; }
    QWidget *changeList() const;

signals:
    // The installer was started: the window is to close.
    void installerStarted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitChanges();
    void refresh();
    void restyle();
    void rebuildChanges(const QStringList &lines);
    void install();

    UpdateController &m_controller;
    bool m_required;
    QStringList m_shownChanges;
    DsText *m_title = nullptr;
    DsText *m_versions = nullptr;
    DsText *m_blocked = nullptr;
    QWidget *m_changesBox = nullptr;
    QScrollArea *m_changesScroll = nullptr;
    QVBoxLayout *m_changesLayout = nullptr;
    DsText *m_explanation = nullptr;
    DsText *m_error = nullptr;
    UpdateProgressBar *m_progress = nullptr;
    BriskoButton *m_manual = nullptr;
    DsText *m_hint = nullptr;
    BriskoButton *m_primary = nullptr;
};

// A bar 4 pixels high: the fraction, or a running stripe while there is none.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressBar(QWidget *parent = nullptr);
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    bool indeterminate() const { return !m_fraction.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> m_fraction;
    class QVariantAnimation *m_run = nullptr;
};
