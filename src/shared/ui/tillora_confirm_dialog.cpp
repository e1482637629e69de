/*
 * Asks a yes or no question in a card and turns the dialog's result code into a bool. The
 * constructor lays out title, message and the two buttons, then derives the card's width from
 * their measured texts, so the buttons must exist before the width is worked out. The buttons only
 * accept or reject; the waiting coroutine reads the code afterwards.
 */
#include "shared/ui/tillora_confirm_dialog.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A word too long for a line of the card (a file name, a link) may break anywhere rather than
// run past its edge: a zero-width break every so many characters of a run without blanks.
QString breakableAnywhere(const QString &text)
{
    // A run of 50 letters gets a break before the 25th and the 49th, giving pieces of 24, 24 and
    // 2. A blank starts the count again, so ordinary words are left alone.
    constexpr int kLongestRun = 24;
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kLongestRun) {
            out += QChar(0x200B);
            // The character about to be added is the first of the new piece, so the count restarts
            // at 1, not 0.
            run = 1;
        }
        out += c;
    }
    return out;
}

class ConfirmDialog : public TilloraDialogShell
{
public:
    ConfirmDialog(QWidget *context, const QString &title, const QString &message,
                  const QString &confirmLabel, bool danger)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("tilloraConfirmDialog"));
        setWindowTitle(title);
        setCardRadius(14);
        setDismissible(true);
        // A question is answered with a button (or Escape): a stray or quick second press
        // outside does not answer it.
        setClosesOnOutsidePress(false);

        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto *titleLabel =
            new TilloraLabel(title, tilloraTextStyle(18, 500), TilloraLabel::onSurface());
        titleLabel->setObjectName(QStringLiteral("confirmTitle"));
        titleLabel->setWordWrap(true);
        titleLabel->setContentsMargins(20, 20, 20, 0);
        column->addWidget(titleLabel);

        auto *messageLabel = new TilloraLabel(breakableAnywhere(message), tilloraTextStyle(13, 400),
                                              TilloraLabel::onSurfaceVariant());
        messageLabel->setObjectName(QStringLiteral("confirmMessage"));
        messageLabel->setLineHeight(1.45);
        messageLabel->setWordWrap(true);
        messageLabel->setContentsMargins(20, 10, 20, 0);
        column->addWidget(messageLabel);

        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(20, 16, 20, 18);
        actions->setSpacing(10);
        actions->addStretch(1);
        auto *cancel = new TilloraButton(
            QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        cancel->setButtonHeight(40);
        // `danger` changes only the look and the glyph; both forms accept the dialog in the same
        // way.
        auto *confirm = new TilloraButton(
            confirmLabel, [this] { accept(); },
            danger ? TilloraButtonVariant::danger : TilloraButtonVariant::primary,
            danger ? QStringLiteral("logout") : QStringLiteral("check"));
        confirm->setObjectName(QStringLiteral("confirmButton"));
        confirm->setButtonHeight(40);
        actions->addWidget(cancel);
        actions->addWidget(confirm);
        column->addLayout(actions);

        // As wide as the longest line wants, between 280 and 560.
        const qreal natural =
            std::max<qreal>(
                {QFontMetricsF(tilloraTextStyle(18, 500).font()).horizontalAdvance(title),
                 QFontMetricsF(tilloraTextStyle(13, 400).font()).horizontalAdvance(message),
                 qreal(cancel->sizeHint().width() + confirm->sizeHint().width() + 10)}) +
            40;
        // The 40 added above is the side margins, 20 each. A message 300 wide as the longest part
        // gives 340; one 700 wide gives 740, is held to 560 and wraps.
        const int width = std::clamp(int(std::ceil(natural)), 280, 560);
        // The wanted width yields to a small window: 340 stays 340 in a window 500 wide but
        // becomes 320 in one 400 wide.
        setMaximumCardSize([width](const QSize &window) {
            return QSize(std::min(width, window.width() - 80), window.height() - 48);
        });
        setFillWidth(true);
        setEnterButton(confirm);
        // With the focus here, Return, Enter and Space reach the confirm button's own key
        // handling, for a danger question too.
        confirm->setFocus();
    }
};

} // namespace

QCoro::Task<bool> showTilloraConfirmDialog(QWidget *context, QString title, QString message,
                                           QString confirmLabel, bool danger)
{
    auto *dialog = new ConfirmDialog(context, title, message, confirmLabel, danger);
    const int code = co_await awaitDialog(dialog);
    // Any other code, such as the one from Cancel, means no.
    co_return code == QDialog::Accepted;
}

} // namespace mirvanto
