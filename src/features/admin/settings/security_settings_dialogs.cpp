/*
 * Builds and runs the dialog in which one security action is carried out. openDialog creates the
 * frame and an empty holder, then waits until the dialog closes; rebuildDialog empties the holder
 * and fills it again from the current members, so the contents change while the frame stays open.
 * What the user types goes straight into m_inputs and is read back on the next build, which is how
 * it outlives the widgets. The buttons start the action coroutines of the same object, and m_busy
 * and m_error decide how the next build looks. A small item delegate wraps long questions in the
 * combo box's list.
 */
#include "features/admin/settings/security_settings_content.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/settings/security_settings_parts.h"
#include "features/admin/settings/settings_ui.h"
#include "features/admin/settings/summary_card_parts.h"
#include "features/admin/settings/totp_qr_box.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using security_settings_ui::errorBox;
using security_settings_ui::infoLine;
using settings_ui::text;

namespace {

// with an ellipsis when the question is longer still.
class TwoLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kPadX = 12, kPadY = 7;

    // Splits the text greedily by words into one or two lines for the given width. If each
    // character were 10 pixels wide and the width 100, "one two three four" (180) would not fit;
    // "one two" (70) does, "one two three" (130) does not, so the result is "one two" and "three
    // four". sizeHint and paint both call this, so the row height and the drawn lines agree as
    // long as both pass the same font and width.
    static QStringList lines(const QString &text, const QFont &font, int width)
    {
        const QFontMetrics fm(font);
        // Without a positive width there is nothing to measure against, so the text counts as a
        // single line.
        if (width <= 0 || fm.horizontalAdvance(text) <= width) return {text};
        // The longest run of words that fits the first line; the rest on the second, elided.
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString first;
        int used = 0;
        // When the loop breaks, used is the index of the first word that did not fit, which is
        // where the second line starts.
        for (; used < words.size(); ++used) {
            const QString next =
                first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
            if (fm.horizontalAdvance(next) > width) break;
            first = next;
        }
        // The first word alone is wider than the line, so there is no place to wrap and the whole
        // text is cut with an ellipsis on one line.
        if (first.isEmpty()) return {fm.elidedText(text, Qt::ElideRight, width)};
        const QString rest = words.mid(used).join(QLatin1Char(' '));
        return {first, fm.elidedText(rest, Qt::ElideRight, width)};
    }

    // The text width is the row's width less the padding on both sides, as in paint: a 300 pixel
    // row leaves 276 for text. With a font height of 18, one line gives 18 + 14 = 32 and two lines
    // give 36 + 14 = 50. Change the font or the padding here and in paint together, or lines will
    // be clipped.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFont font = tilloraFont(14);
        const int n =
            int(lines(index.data(Qt::DisplayRole).toString(), font, option.rect.width() - 2 * kPadX)
                    .size());
        return QSize(option.rect.width(), n * QFontMetrics(font).height() + 2 * kPadY);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        painter->save();
        // The base class does not paint here, so the background has to be filled first; the tint
        // for a selected or hovered row is translucent and goes over it.
        painter->fillRect(option.rect, colors.surface);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(option.rect, module_kit::fade(colors.palette.primary, 0.10));
        const QFont font = tilloraFont(14);
        painter->setFont(font);
        painter->setPen(colors.onSurface);
        const QRect area = option.rect.adjusted(kPadX, kPadY, -kPadX, -kPadY);
        const int lineHeight = QFontMetrics(font).height();
        const QStringList shown = lines(index.data(Qt::DisplayRole).toString(), font, area.width());
        // Line i starts i line heights below the padded top, which matches the height that
        // sizeHint asked for.
        for (int i = 0; i < shown.size(); ++i)
            painter->drawText(
                QRect(area.left(), area.top() + i * lineHeight, area.width(), lineHeight),
                int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), shown[i]);
        painter->restore();
    }
};

} // namespace

// Shows the dialog for one action and completes when it closes. While a dialog is open a second
// call returns at once and leaves the open one on its own action.
QCoro::Task<> SecuritySettingsContent::openDialog(Action action)
{
    // The coroutine is suspended for as long as the dialog is shown, and this object may be
    // destroyed in that time; the guarded pointer tells after the wait whether members may still
    // be touched.
    QPointer<SecuritySettingsContent> self(this);
    if (m_dialog) co_return;
    m_dialogAction = action;
    m_hadQuestion = m_summary.hasQuestion;
    struct Look
    {
        const char *title;
        const char *icon;
        int width;
    };
    // Title, icon and largest card width for each action; the last branch, the security question,
    // also takes whatever the earlier tests did not match.
    const Look look = action == Action::password ? Look{"Change password", "lock", 560}
                      : action == Action::email  ? Look{"Email verification", "mail", 560}
                      : action == Action::twoFactor
                          ? Look{"Two-Factor Authentication", "phone_android", 720}
                      : action == Action::recoveryCodes ? Look{"Recovery codes", "key", 560}
                                                        : Look{"Security question", "help", 680};
    TilloraTitledDialog::Options o;
    o.title = QString::fromLatin1(look.title);
    o.icon = QString::fromLatin1(look.icon);
    o.maxWidth = look.width;
    o.content = new QWidget;
    auto *column = new QVBoxLayout(o.content);
    column->setContentsMargins(0, 0, 0, 0);
    // The header ends with the close button; a thin divider stands over the body.
    o.closeButton = true;
    o.contentPadding = QMargins(0, 10, 0, 0);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, o.content));
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("securityDialog"));
    dialog->setCardRadius(8);
    if (auto *title = dialog->findChild<TilloraLabel *>(QStringLiteral("tilloraDialogTitle")))
        title->setTextStyle(tilloraTextStyle(18, 800));
    // The card keeps 40 pixels of the window's width and 48 of its height free. For a 560 wide
    // action in a 500 by 900 window this gives min(560, 460) = 460 by 852. The width is captured
    // by value, so the function does not depend on the local look.
    dialog->setMaximumCardSize([width = look.width](const QSize &window) {
        return QSize(std::min(width, window.width() - 40), window.height() - 48);
    });
    // The holder and its layout stay for the life of the dialog; only what lies inside them is
    // replaced by rebuildDialog.
    m_dialogHolder = new QWidget;
    new QVBoxLayout(m_dialogHolder);
    // 18 around the body, and room for the scroll bar at its right.
    m_dialogHolder->layout()->setContentsMargins(18, 18, 18 + 8, 18);
    // As high as what the action shows at the dialog's width (its blocks stack when narrow);
    // it scrolls only when the window is lower than that.
    auto *scroll = new TilloraFitScrollArea(m_dialogHolder, o.content);
    scroll->setMinimumHeight(200);
    column->addWidget(scroll);
    // m_dialog and m_dialogHolder must both be set before the first rebuildDialog, which does
    // nothing while either is null.
    m_dialog = dialog;
    rebuildDialog();
    // The dialog's result is not used: the actions run from the buttons inside it, not from the
    // way it is closed.
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    if (!self) co_return;
    // A plain pointer does not clear itself as the QPointer in m_dialog does, so it is reset by
    // hand once the dialog is done.
    m_dialogHolder = nullptr;
}

// Replaces the holder's contents with a fresh build for m_dialogAction. It can be called at any
// time, and without an open dialog it does nothing.
void SecuritySettingsContent::rebuildDialog()
{
    if (!m_dialog || !m_dialogHolder) return;
    QLayout *column = m_dialogHolder->layout();
    // takeAt hands over the layout item but not its widget, so each is disposed of separately; the
    // stretch at the end has no widget. The widgets are deleted later because a rebuild may be
    // reached from a signal of one of them, and hidden now so that the old ones do not show beside
    // the new until then.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_error)
        column->addWidget(errorBox(*m_error, QStringLiteral("dialogError"), m_dialogHolder));
    column->addWidget(dialogBody(m_dialogAction, m_dialogHolder));
    // addStretch belongs to box layouts; the cast holds because openDialog gives the holder a
    // QVBoxLayout. The stretch keeps the body at the top when there is height to spare.
    static_cast<QVBoxLayout *>(column)->addStretch(1);
}

// The name serves both as the object name and as the key in m_inputs, so two fields with the same
// name would share one value. A maxLength above zero also restricts the field to digits: 6 gives
// the pattern \d{0,6}, which accepts an empty field or "012345" but no letter and no seventh
// digit. Zero means free text of any length.
QWidget *SecuritySettingsContent::field(const QString &name, const QString &label, bool hidden,
                                        int maxLength, QWidget *parent)
{
    TilloraTextField::Options o;
    o.label = label;
    o.obscureText = hidden;
    if (maxLength > 0)
        o.inputValidator = new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maxLength)));
    auto *f = new TilloraTextField(o, parent);
    f->setObjectName(name);
    // Filled before the signal is connected, so restoring the stored text does not write it back.
    // A name not stored yet gives an empty field.
    f->setText(m_inputs.value(name));
    QPointer<SecuritySettingsContent> self(this);
    // The field is the context object, so the connection ends with it when a rebuild deletes it.
    QObject::connect(f, &TilloraTextField::changed, f, [self, name](const QString &value) {
        if (self) self->m_inputs.insert(name, value);
    });
    return f;
}

// Builds the form for one action from the state as it is now; nothing in it follows later changes
// except through another rebuildDialog. The result is a child of parent, and the caller places it
// in a layout.
QWidget *SecuritySettingsContent::dialogBody(Action action, QWidget *parent)
{
    QPointer<SecuritySettingsContent> self(this);
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("securityDialogBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // While an action runs, the button shows as loading and gets no handler, so a press starts
    // nothing. It becomes usable again only in a body built after m_busy is cleared. With enabled
    // false the handler is left out as well.
    const auto button = [&](const QString &label, const QString &icon, const QString &name,
                            TilloraButtonVariant variant, std::function<void()> onPress,
                            bool enabled = true) {
        auto *b = new TilloraButton(label, body);
        b->setObjectName(name);
        b->setIconName(icon);
        b->setVariant(variant);
        b->setLoading(m_busy);
        if (enabled && !m_busy) b->setOnPressed(std::move(onPress));
        return b;
    };
    const auto rightAligned = [&](QWidget *w) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(w);
        column->addLayout(row);
    };
    const bool twoFactor = m_summary.twoFactor;
    switch (action) {
    case Action::password:
        column->addWidget(
            field(QStringLiteral("pwCurrent"), QStringLiteral("Current password"), true, 0, body));
        // The code is asked for only when the account has two-factor on; the question form follows
        // the same rule.
        if (twoFactor)
            column->addWidget(field(QStringLiteral("pwCode"), QStringLiteral("Authenticator code"),
                                    false, 6, body));
        column->addWidget(
            field(QStringLiteral("pwNew"), QStringLiteral("New password"), true, 0, body));
        column->addWidget(
            field(QStringLiteral("pwConfirm"), QStringLiteral("Confirm password"), true, 0, body));
        // The handler does not wait for the task: a QCoro task starts running when called and goes
        // on after the returned object is dropped. The other action buttons work the same way.
        rightAligned(button(QStringLiteral("Save password"), QStringLiteral("save"),
                            QStringLiteral("savePassword"), TilloraButtonVariant::primary, [self] {
                                if (self) self->changePassword();
                            }));
        break;
    case Action::email:
        // A verified address leaves nothing to do, so the body is one line, with a fixed text when
        // the address itself is empty.
        if (m_summary.emailVerified) {
            column->addWidget(infoLine(
                QStringLiteral("check_circle"),
                m_summary.email.isEmpty() ? QStringLiteral("Email is verified.") : m_summary.email,
                body));
            break;
        }
        column->addWidget(text(m_summary.email.isEmpty()
                                   ? QStringLiteral("No email address is attached.")
                                   : m_summary.email,
                               13, 500, false, body));
        {
            auto *row = new QWidget(body);
            auto *flow = new TilloraFlowLayout(row, 10);
            flow->setContentsMargins(0, 0, 0, 0);
            auto *code =
                field(QStringLiteral("emailCode"), QStringLiteral("Email code"), false, 6, row);
            code->setFixedWidth(190);
            flow->addWidget(code);
            // Send gets its handler only when there is an address to send to; Verify has no such
            // condition.
            flow->addWidget(button(
                QStringLiteral("Send"), QStringLiteral("send"), QStringLiteral("sendEmailCode"),
                TilloraButtonVariant::outline,
                [self] {
                    if (self) self->sendEmailCode();
                },
                !m_summary.email.isEmpty()));
            flow->addWidget(button(QStringLiteral("Verify"), QStringLiteral("check"),
                                   QStringLiteral("verifyEmailCode"), TilloraButtonVariant::primary,
                                   [self] {
                                       if (self) self->confirmEmailCode();
                                   }));
            column->addWidget(row);
        }
        break;
    case Action::twoFactor:
        // Three states, tested in this order: two-factor on offers only disabling, even if m_setup
        // still holds a value; off without a setup offers to start one; off with a setup shows the
        // QR code, the key and the field that confirms it.
        if (twoFactor) {
            column->addWidget(field(QStringLiteral("totpOffPassword"),
                                    QStringLiteral("Current password"), true, 0, body));
            column->addWidget(field(QStringLiteral("totpOffCode"),
                                    QStringLiteral("Authenticator code"), false, 6, body));
            rightAligned(button(QStringLiteral("Disable"), QStringLiteral("lock_open"),
                                QStringLiteral("disableTotp"), TilloraButtonVariant::outline,
                                [self] {
                                    if (self) self->disableTotp();
                                }));
        } else if (!m_setup) {
            auto *b = button(QStringLiteral("Set up authenticator"), QStringLiteral("qr_code"),
                             QStringLiteral("setupTotp"), TilloraButtonVariant::primary, [self] {
                                 if (self) self->setupTotp();
                             });
            column->addWidget(b, 0, Qt::AlignLeft);
        } else {
            const QString secret = lenient::textForm(m_setup->value(QStringLiteral("secret")));
            const QString uri = lenient::textForm(m_setup->value(QStringLiteral("otpauth_uri")));
            auto *blocks = new QWidget(body);
            auto *flow = new TilloraFlowLayout(blocks, 18);
            flow->setContentsMargins(0, 0, 0, 0);
            flow->addWidget(new TotpQrBox(uri, blocks));
            auto *side = new QWidget(blocks);
            side->setMaximumWidth(430);
            auto *sideColumn = new QVBoxLayout(side);
            sideColumn->setContentsMargins(0, 0, 0, 0);
            // The key is one long word: it may break after any group of four characters, so a
            // narrow window shows it whole on two lines.
            QString breakable;
            // Puts a zero-width space between groups of four, so "ABCDEFGHIJ" becomes "ABCD",
            // "EFGH" and "IJ" with an invisible break point between them. No break comes before
            // the first group, and the last may be shorter. It works together with the label's
            // word wrap.
            for (qsizetype i = 0; i < secret.size(); i += 4) {
                if (i > 0) breakable += QChar(0x200B);
                breakable += secret.mid(i, 4);
            }
            auto *key = text(breakable, 15, 800, false, side);
            key->setObjectName(QStringLiteral("totpSecret"));
            key->setWordWrap(true);
            key->setTextInteractionFlags(Qt::TextSelectableByMouse);
            sideColumn->addWidget(key);
            auto *copies = new QHBoxLayout;
            // The two copy buttons are made directly rather than with the button helper, so they
            // do not depend on m_busy and stay usable while an action runs.
            auto *copyKey = new TilloraButton(QStringLiteral("Copy key"), side);
            copyKey->setObjectName(QStringLiteral("copyKey"));
            copyKey->setVariant(TilloraButtonVariant::outline);
            copyKey->setIconName(QStringLiteral("content_copy"));
            // Copies the secret itself, not the label's text with its added break points. An empty
            // secret leaves the button without a handler, as an empty URI does below.
            if (!secret.isEmpty())
                copyKey->setOnPressed([self, secret] {
                    if (self) self->copy(secret, QStringLiteral("Setup key copied."));
                });
            auto *copyUri = new TilloraButton(QStringLiteral("Copy URI"), side);
            copyUri->setObjectName(QStringLiteral("copyUri"));
            copyUri->setVariant(TilloraButtonVariant::outline);
            copyUri->setIconName(QStringLiteral("link"));
            if (!uri.isEmpty())
                copyUri->setOnPressed([self, uri] {
                    if (self) self->copy(uri, QStringLiteral("Authenticator URI copied."));
                });
            copies->addWidget(copyKey);
            copies->addWidget(copyUri);
            copies->addStretch(1);
            sideColumn->addLayout(copies);
            auto *enableRow = new QHBoxLayout;
            auto *code = field(QStringLiteral("totpOnCode"), QStringLiteral("Authenticator code"),
                               false, 6, side);
            code->setFixedWidth(190);
            enableRow->addWidget(code);
            enableRow->addWidget(button(QStringLiteral("Enable"), QStringLiteral("verified_user"),
                                        QStringLiteral("enableTotp"), TilloraButtonVariant::primary,
                                        [self] {
                                            if (self) self->enableTotp();
                                        }));
            enableRow->addStretch(1);
            sideColumn->addLayout(enableRow);
            flow->addWidget(side);
            column->addWidget(blocks);
        }
        break;
    case Action::recoveryCodes:
        // Without two-factor the form is replaced by a hint, and codes still held in m_codes are
        // not shown.
        if (!twoFactor) {
            column->addWidget(infoLine(QStringLiteral("info"),
                                       QStringLiteral("Enable Google Authenticator first."), body));
            break;
        }
        // The codes appear, one per line, only while m_codes holds them; the summary gives just
        // the count of unused ones.
        if (!m_codes.isEmpty()) {
            auto *codes = text(m_codes.join(QLatin1Char('\n')), 14, 800, false, body);
            codes->setObjectName(QStringLiteral("recoveryCodesList"));
            codes->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(codes);
        }
        column->addWidget(field(QStringLiteral("codesPassword"), QStringLiteral("Current password"),
                                true, 0, body));
        column->addWidget(field(QStringLiteral("codesCode"), QStringLiteral("Authenticator code"),
                                false, 6, body));
        // Only the label depends on the count: 0 unused codes reads "Generate", 3 reads
        // "Regenerate", and both start the same action.
        rightAligned(button(m_summary.unusedCodes < 1 ? QStringLiteral("Generate")
                                                      : QStringLiteral("Regenerate"),
                            QStringLiteral("refresh"), QStringLiteral("regenerateCodes"),
                            TilloraButtonVariant::outline, [self] {
                                if (self) self->regenerateCodes();
                            }));
        break;
    case Action::question: {
        column->addWidget(field(QStringLiteral("questionPassword"),
                                QStringLiteral("Current password"), true, 0, body));
        if (twoFactor)
            column->addWidget(field(QStringLiteral("questionCode"),
                                    QStringLiteral("Authenticator code"), false, 6, body));
        auto *combo = new QComboBox(body);
        combo->setObjectName(QStringLiteral("securityQuestionChoice"));
        combo->setMinimumHeight(40);
        styleTilloraInput(combo, 14);
        // It fills the width whatever the questions' length: the chosen one on one line, cut
        // with an ellipsis; the open list wraps each on at most two lines.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(12);
        // The combo box is the delegate's parent, so the delegate is destroyed with it on each
        // rebuild.
        combo->setItemDelegate(new TwoLineDelegate(combo));
        combo->addItems(m_summary.questions);
        // A stored question that is not in the list gives index -1, which leaves the box with
        // nothing chosen while m_question keeps its value.
        combo->setCurrentIndex(int(m_summary.questions.indexOf(m_question)));
        combo->setEnabled(!m_busy);
        // activated is emitted for a choice made by the user, not for changes made in code, so
        // filling the box and setting its index do not overwrite m_question. The choice is stored
        // at once and thus survives a rebuild.
        QObject::connect(combo, &QComboBox::activated, combo, [self, combo](int index) {
            if (self) self->m_question = combo->itemText(index);
        });
        column->addWidget(text(QStringLiteral("Security question"), 12, 400, true, body));
        column->addWidget(combo);
        column->addWidget(field(QStringLiteral("answer"), QStringLiteral("Answer"), true, 0, body));
        rightAligned(button(QStringLiteral("Save question"), QStringLiteral("save"),
                            QStringLiteral("saveQuestion"), TilloraButtonVariant::primary, [self] {
                                if (self) self->saveQuestion();
                            }));
        break;
    }
    }
    return body;
}
} // namespace mirvanto
