#pragma once

#include <QWidget>

#include <functional>

class DsText;
class DsIconButton;
class QAbstractButton;
struct Theme;

enum class BriskoBannerVariant { info, success, warning };

struct BriskoBannerOptions {
    QString title{};                        // empty: none
    QString message{};
    BriskoBannerVariant variant = BriskoBannerVariant::info;
    QString actionLabel{};                  // shown only together with onAction
    std::function<void()> onAction{};
    std::function<void()> onDismiss{};      // shows the "Dismiss" button
    QString icon{};                         // an icon name; empty: the variant's own
};

// An inline notice: icon, title and message, an optional action and a dismiss button, on the
// variant's fill with a 1 px border.
class BriskoBanner : public QWidget {
    Q_OBJECT
public:
    struct Colors {
        QString icon;
        QColor fill, border, title, body;
    };
    static Colors colors(const Theme &theme, BriskoBannerVariant variant);

    explicit BriskoBanner(const BriskoBannerOptions &options, QWidget *parent = nullptr);

    QAbstractButton *actionButton() const { return m_action; }
    DsIconButton *dismissButton() const { return m_dismiss; }
    DsText *messageText() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BriskoBannerOptions m_options;
    DsText *m_message = nullptr;
    QAbstractButton *m_action = nullptr;
    DsIconButton *m_dismiss = nullptr;
};
