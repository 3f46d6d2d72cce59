#pragma once

#include <QWidget>

#include <functional>

class BriskoButton;
class DsText;

// The chat screen's transient error: a full-width band in the error colour with an alert icon,
// the sentence and "Dismiss".
class ChatErrorBanner : public QWidget {
    Q_OBJECT
public:
    ChatErrorBanner(const QString &text, std::function<void()> onDismiss, QWidget *parent = nullptr);

    QString text() const;
    BriskoButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DsText *m_text;
    BriskoButton *m_dismiss;
};
