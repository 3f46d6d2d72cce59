#include "src/widgets/ds/confirm_delete_dialog.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

class AlertIcon : public QWidget {
public:
    explicit AlertIcon(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("triangle-alert"), 24, AppTheme::of(this).scheme.error);
    }
};

} // namespace

ConfirmDeleteDialog::ConfirmDeleteDialog(const QString &title, const QString &message, const QString &confirmLabel,
                                         QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(new AlertIcon(this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *titleText = new DsText(title, [](const Theme &t) { return t.dialog.title; }, this);
    titleText->setMaxLines(2);
    column->addWidget(titleText);
    column->addSpacing(16);
    auto *messageText = new DsText(message, [](const Theme &t) {
        return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
    }, this);
    messageText->setMaxLines(8);
    messageText->setFixedWidth(380);
    column->addWidget(messageText);
    column->addSpacing(24);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = new BriskoButton(this, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_confirm = new BriskoButton(this, confirmLabel, ButtonVariant::Danger);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
    ds::repaintOnThemeChange(this);
}

QCoro::Task<bool> ConfirmDeleteDialog::show(QWidget *parent, QString title, QString message, QString confirmLabel)
{
    QPointer<ConfirmDeleteDialog> dialog = new ConfirmDeleteDialog(title, message, confirmLabel, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    co_return result == QDialog::Accepted;
}

void ConfirmDeleteDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).dialog.background);
}
