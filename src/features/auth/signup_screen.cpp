/*
 * Shows the two-step sign-up form, account then business, and takes the user on to the signed-in
 * part of the program. The input lives in m_form; rebuild empties the card and makes its content
 * again from m_form, m_step, m_showErrors and the auth state, so the widgets hold nothing that
 * must last. Field signals write into m_form, and the buttons call nextStep, prevStep or submit.
 * submit hands over to authProvider, whose stateChanged signal comes back to onState, which shows
 * errors, opens the two-step dialog or leaves the screen.
 */
#include "features/auth/signup_screen.h"

#include "core/theme/theme_controller.h"
#include "features/auth/auth_colors.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/auth_screen_parts.h"
#include "features/auth/signup_events.h"
#include "features/auth/two_step_dialog.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/data/tillora_countries.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_wordmark.h"
#include "shared/widgets/tillora_currency_flag.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// The rounded background of the form. Colours are read at each paint, so after a theme change a
// repaint is enough.
class Card : public QWidget
{
public:
    explicit Card(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("signupCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(TilloraKitColors::current().outlineVariant, 1));
        p.setBrush(TilloraKitColors::current().surface);
        // A 1 px line is centred on its path, so the rectangle moves in by half a pixel to keep
        // the whole border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// A flag for a country or currency code: the painted Somaliland flag, the flag of a two-letter
// code (drawn, not left to an emoji font the system may not have), or a small code box.
QIcon flagIcon(const QString &code, bool somaliland)
{
    // The same 28 by 20 at which OptionDelegate paints the icon in the open list.
    QPixmap pixmap(28, 20);
    pixmap.fill(Qt::transparent);
    // When the built-in currencies have no SLSH entry, this falls through to the general drawing
    // below.
    if (somaliland) {
        if (const TilloraCurrencyOption *slsh =
                TilloraCurrencies::findBuiltIn(QStringLiteral("SLSH"))) {
            // The flag widget is not shown: it gets its size by hand and grab renders it into a
            // pixmap, so the icon does not depend on this local object.
            TilloraCurrencyFlag flag(*slsh, 28, true);
            flag.resize(28, 20);
            return QIcon(flag.grab());
        }
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF flag(2, 2.5, 24, 15);
    // The result tells whether a flag was drawn. The frame goes on afterwards, so the flag does
    // not cover it; otherwise the code box takes the flag's place.
    if (TilloraCurrencyFlag::paintCountryFlag(p, flag, code)) {
        p.setPen(QPen(auth_colors::flagFrame(), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(flag);
    } else {
        p.setPen(auth_colors::flagFrame());
        p.setBrush(auth_colors::codeBoxFill());
        p.drawRoundedRect(QRectF(0.5, 0.5, 27, 19), 4, 4);
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(auth_colors::codeBoxText());
        const QString c = code.trimmed().toUpper();
        // The box has room for two letters: "usd" gives US, and a blank code gives --.
        p.drawText(pixmap.rect(), Qt::AlignCenter, c.isEmpty() ? QStringLiteral("--") : c.left(2));
    }
    return QIcon(pixmap);
}

// An entry of the open country or currency list: the flag, the name in bold over a small muted
// line (the country's code, or the currency's country), and the currency's symbol at the right.
// The closed field shows the flag and the name only.
class OptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Goes together with paint, which takes 4 px off the top and bottom: 48 leaves 40 px for two
    // lines and 36 leaves 28 px for one.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool twoLines = !index.data(kSignupOptionSubLineRole).toString().isEmpty();
        return QSize(option.rect.width(), twoLines ? 48 : 36);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor fill = colors.surface;
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            fill = QColor::fromRgbF(colors.palette.primary.redF(), colors.palette.primary.greenF(),
                                    colors.palette.primary.blueF(), 0.10);
        // The opaque surface goes down first because the hover fill has an alpha of 0.10 and would
        // mix with whatever was there before.
        painter->fillRect(option.rect, colors.surface);
        painter->fillRect(option.rect, fill);

        // This rectangle shrinks as parts are placed: the flag takes from the left, the symbol
        // from the right, and the texts get what remains.
        QRect content = option.rect.adjusted(12, 4, -12, -4);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const QRect flag(content.left(), content.center().y() - 10, 28, 20);
            icon.paint(painter, flag);
            // QRect::right is the last pixel inside, so 11 leaves a gap of 10: a flag at 12 ends
            // at 39 and the text starts at 50.
            content.setLeft(flag.right() + 11);
        }
        const QString trailing = index.data(kSignupOptionTrailingRole).toString();
        if (!trailing.isEmpty()) {
            const QFont small = tilloraFont(11, 700);
            const int w = QFontMetrics(small).horizontalAdvance(trailing);
            painter->setFont(small);
            painter->setPen(colors.onSurfaceVariant);
            painter->drawText(QRect(content.right() - w, content.top(), w, content.height()),
                              int(Qt::AlignRight | Qt::AlignVCenter), trailing);
            // The name is cut to the width left after this, so a long one ends in an ellipsis
            // before it reaches the symbol.
            content.setRight(content.right() - w - 10);
        }
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString sub = index.data(kSignupOptionSubLineRole).toString();
        const QFont bold = tilloraFont(13, 700);
        const QFont small = tilloraFont(11, 500);
        const int nameHeight = QFontMetrics(bold).height();
        const int subHeight = sub.isEmpty() ? 0 : QFontMetrics(small).height();
        // Centres both lines as one block. Without a sub line subHeight is 0, and the name is
        // centred alone.
        int y = content.center().y() - (nameHeight + subHeight) / 2;
        painter->setFont(bold);
        painter->setPen(colors.onSurface);
        painter->drawText(QRect(content.left(), y, content.width(), nameHeight),
                          int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                          QFontMetrics(bold).elidedText(name, Qt::ElideRight, content.width()));
        if (!sub.isEmpty()) {
            y += nameHeight;
            painter->setFont(small);
            painter->setPen(colors.onSurfaceVariant);
            painter->drawText(QRect(content.left(), y, content.width(), subHeight),
                              int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                              QFontMetrics(small).elidedText(sub, Qt::ElideRight, content.width()));
        }
        // The view uses one painter for its items, so the font, pen and render hint set here must
        // not reach the next row.
        painter->restore();
    }
};

// Makes an empty combo box in the form's style. The caller fills it and sets the sub line and
// trailing roles that OptionDelegate reads.
QComboBox *choice(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumHeight(44);
    combo->setMaxVisibleItems(10);
    styleTilloraInput(combo, 14);
    // The combo is the delegate's parent, so the delegate lives as long as the combo.
    combo->setItemDelegate(new OptionDelegate(combo));
    return combo;
}

// Moves a finished field into a new box, under its title and above its error, if there is one. The
// caller decides whether an error is due; the combo boxes show theirs this way.
QWidget *labelled(const QString &title, QWidget *field, const std::optional<QString> &error,
                  QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(tilloraText(title, 12, 500, true, box));
    field->setParent(box);
    column->addWidget(field);
    if (error) {
        auto *e = new TilloraLabel(*error, TilloraTextStyle{}.withSize(12),
                                   TilloraLabel::fixed(auth_colors::fieldError()), box);
        // Derived from the field's name, which must therefore be set before the call:
        // signupCountry gives signupCountryError.
        e->setObjectName(field->objectName() + QStringLiteral("Error"));
        column->addWidget(e);
    }
    return box;
}

} // namespace

SignupScreen::SignupScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("signupScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *centre = auth_screen::scrolledColumn(outer, 16);
    QWidget *content = centre->parentWidget();
    // This stretch and the one after the card share the spare height, which keeps the card in the
    // middle.
    centre->addStretch(1);
    m_card = new Card(content);
    centre->addWidget(m_card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(24, 24, 24, 24);
    // rebuild empties the layout of this widget, so the card itself and its 24 px margins stay in
    // place.
    m_cardBody = new QWidget(m_card);
    new QVBoxLayout(m_cardBody);
    m_cardBody->layout()->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(m_cardBody);
    QPointer<SignupScreen> self(this);
    connect(authProvider(), &AuthNotifier::stateChanged, this,
            [this](const AuthState &previous, const AuthState &next) { onState(previous, next); });
    // The events object is shared by the whole program, so m_signedUpHere makes sure the new
    // business comes from this screen. m_created then makes the next submit a plain sign-in.
    connect(SignupEvents::instance(), &SignupEvents::accepted, this, [this] {
        if (m_signedUpHere) m_created = true;
    });
    rebuild();
}

void SignupScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The two-column business step gets more room. The 32 leaves 16 px at each side: a 600 px
    // screen gives a card of 480 on step 0 and 568 on step 1. Below 32 px the width stops at 0 and
    // does not go negative.
    const int maxWidth = m_step == 0 ? 480 : 760;
    m_card->setFixedWidth(std::max(0, std::min(maxWidth, event->size().width() - 32)));
    // The 48 is the card's margin of 24 px on both sides, so the choice rests on the width the
    // fields really get: 712 for a card of 760.
    const bool two = twoColumns(m_card->width() - 48);
    // The form is made again only when the column count flips. Doing so at every resize event
    // would replace the field the user is typing in.
    if (two != m_two) {
        m_two = two;
        rebuild();
    }
}

void SignupScreen::snack(const QString &text)
{
    showTilloraSnackBar(this, tilloraSnackBar(text));
}

void SignupScreen::nextStep()
{
    // Step 1 is the last one; there the main button calls submit.
    if (m_step != 0) return;
    if (!signup_rules::accountValid(m_form)) {
        // With this set, rebuild validates the fields as it makes them, so every wrong field shows
        // its message, including those not touched yet.
        m_showErrors = true;
        rebuild();
        snack(QStringLiteral("Fadlan sax xogta User."));
        return;
    }
    m_step = 1;
    // Without this the business step would open with messages on fields the user has not seen yet.
    m_showErrors = false;
    resize(size());
    // The step changes the card's width without a new screen size, so the width and the column
    // count are worked out here as in resizeEvent. Both must be right before rebuild, which lays
    // out the fields by m_two.
    m_card->setFixedWidth(std::max(0, std::min(760, width() - 32)));
    m_two = twoColumns(m_card->width() - 48);
    rebuild();
}

void SignupScreen::prevStep()
{
    if (m_step <= 0) return;
    m_step -= 1;
    m_showErrors = false;
    // Steps are 0 and 1, so going back always ends at the account step and its 480 px. The
    // business values stay in m_form and are shown again when the user returns.
    m_card->setFixedWidth(std::max(0, std::min(480, width() - 32)));
    m_two = twoColumns(m_card->width() - 48);
    rebuild();
}

void SignupScreen::setCountry(const std::optional<QString> &country)
{
    m_form.country = country;
    // The area belongs to the country chosen before, so it does not carry over.
    m_form.area.reset();
    // The currency follows the country until the user picks one. With no country, or one without a
    // known currency, it becomes USD.
    if (!m_form.baseCurrencyPicked) {
        const QString code = TilloraCurrencies::currencyOfCountry(country.value_or(QString()));
        m_form.baseCurrency = code.isEmpty() ? QStringLiteral("USD") : code;
    }
    // The area field has to be made again: it is a list for some countries and a text field for
    // others.
    rebuild();
}

void SignupScreen::submit()
{
    // A request is still running, and a second one must not start beside it.
    if (authProvider()->state().loading) return;
    if (!signup_rules::accountValid(m_form)) {
        snack(QStringLiteral("Fadlan sax xogta User."));
        // The wrong value is on the account step, so the user is taken back to where its message
        // can be seen.
        m_step = 0;
        m_showErrors = true;
        rebuild();
        return;
    }
    // Used as yes or no here; after the rebuild the fields show their own messages.
    if (signup_rules::businessError(m_form)) {
        m_showErrors = true;
        rebuild();
        snack(QStringLiteral("Fadlan sax xogta Business."));
        return;
    }
    if (m_form.area && !m_form.area->trimmed().isEmpty() &&
        m_form.country.value_or(QString()).isEmpty()) {
        snack(QStringLiteral("Haddii aad Aagga geliso, fadlan dooro Country sax ah."));
        return;
    }
    // Set before the request, because both the accepted signal and onState read it to tell a
    // sign-up made here from other changes of the session.
    m_signedUpHere = true;
    if (m_created) {
        // The business exists already: only the sign-in is tried again.
        authProvider()->login(m_form.email.trimmed(), m_form.password);
        return;
    }
    // Nothing is awaited here: the outcome, good or bad, arrives through onState.
    authProvider()->signupWithBusiness(signup_rules::payload(m_form));
}

QCoro::Task<> SignupScreen::pickLogo()
{
    // The screen can be gone by the time the file dialog closes, so this is checked before any
    // member is used again.
    QPointer<SignupScreen> self(this);
    QCoro::Task<std::optional<QString>> picking =
        pickExistingFile(this, QStringLiteral("Choose a logo"),
                         QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)"));
    const std::optional<QString> path = co_await picking;
    if (!self) co_return;
    QByteArray bytes;
    if (path) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    if (bytes.isEmpty()) {
        snack(QStringLiteral("Business logo file could not be read."));
        co_return;
    }
    // Reaching this point means the file had content, so path is set. An earlier logo stays in the
    // form until here, and a failed pick does not lose it.
    m_form.logoBytes = bytes;
    m_form.logoName = QFileInfo(*path).fileName();
    rebuild();
}

void SignupScreen::clearLogo()
{
    // Bytes and name go together; payload looks at them separately and would otherwise send a name
    // without a picture.
    m_form.logoBytes.clear();
    m_form.logoName.reset();
    rebuild();
}

// Runs at every change of the auth state. An error does not end the method: the rebuild at its end
// still has to bring the buttons back.
void SignupScreen::onState(const AuthState &, const AuthState &next)
{
    if (next.error) snack(*next.error);
    // m_twoStepOpen keeps a second dialog from opening when another state change carries the
    // challenge. m_signedUpHere leaves out challenges of a sign-in that did not start here.
    if (next.twoStepRequired && next.challengeToken && !m_twoStepOpen && m_signedUpHere) {
        m_twoStepOpen = true;
        const QString challenge = *next.challengeToken;
        QPointer<SignupScreen> self(this);
        // The dialog opens from the event loop, after this signal has been delivered. The token is
        // copied because the state may have moved on by then.
        QTimer::singleShot(0, this, [self, challenge] {
            if (self) self->showTwoStep(challenge);
        });
    }
    // While the dialog is open, showTwoStep does the navigation itself once it has closed.
    if (next.isAuthenticated && !m_twoStepOpen) {
        // A new owner goes on to the business setup, any other sign-in to its usual landing page.
        // The route is chosen before m_signedUpHere is cleared, since it depends on it.
        const QString route =
            m_signedUpHere ? AppRoutes::kBusinessSetup : authProvider()->landingRoute();
        m_signedUpHere = false;
        QPointer<SignupScreen> self(this);
        // Replacing the route can remove this screen, so it waits until the state signal has
        // returned.
        QTimer::singleShot(0, this, [self, route] {
            if (!self) return;
            if (auto *nav = Navigator::of(self)) nav->replaceAll(route);
        });
        return;
    }
    // Also turns the buttons to "Please wait..." and back, since rebuild reads the loading flag.
    rebuild();
}

// The challenge is taken by value: the coroutine is suspended while the dialog is open, and a
// reference might not last that long.
QCoro::Task<> SignupScreen::showTwoStep(QString challenge)
{
    QPointer<SignupScreen> self(this);
    auto *dialog = new TwoStepDialog(challenge, this);
    m_twoStep = dialog;
    QCoro::Task<int> showing = awaitDialog(dialog);
    const int result = co_await showing;
    // The dialog is a child of this screen, and both can be gone after the wait. No member may be
    // used before this check.
    if (!self) co_return;
    // Cleared however the dialog ended, so that a later challenge can open a new one.
    m_twoStepOpen = false;
    // An accepted dialog counts only when the session is really signed in. onState skipped the
    // navigation while the dialog was open, so it happens here.
    if (result == QDialog::Accepted && authProvider()->state().isAuthenticated) {
        m_signedUpHere = false;
        if (auto *nav = Navigator::of(this)) nav->replaceAll(AppRoutes::kBusinessSetup);
    }
}

// Makes the four account fields from m_form. The caller places the returned widget; it is made
// anew at each rebuild.
QWidget *SignupScreen::accountStep(QWidget *parent)
{
    QPointer<SignupScreen> self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("account-step"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // One maker for all four inputs: member points to the Form value that the field starts from
    // and writes back to. The reference captures are used only while accountStep runs; the signal
    // handler below has its own copies.
    const auto field = [&](const QString &title, const QString &hint,
                           QString signup_rules::Form::*member, const QString &name, bool hidden,
                           std::function<std::optional<QString>(const QString &)> rule) {
        TilloraTextField::Options o;
        o.label = title;
        o.hint = hint;
        o.obscureText = hidden;
        o.validator = [rule](const QString &t) { return rule(t); };
        auto *f = new TilloraTextField(o, box);
        f->setObjectName(name);
        // Filled before changed is connected, so putting the stored value in does not run the
        // handler.
        f->setText(m_form.*member);
        // The field is also the context object, so the connection ends when a rebuild deletes it.
        connect(f, &TilloraTextField::changed, f, [self, member, f](const QString &v) {
            if (!self) return;
            self->m_form.*member = v;
            // Account fields are checked at every edit, before "Continue" has been pressed as
            // well.
            f->validate();
        });
        if (m_showErrors) f->validate();
        return f;
    };
    QList<QWidget *> fields;
    fields << field(QStringLiteral("Email address"), QStringLiteral("owner@example.com"),
                    &signup_rules::Form::email, QStringLiteral("signupEmail"), false,
                    [](const QString &t) { return signup_rules::emailOnly(t); });
    fields << field(QStringLiteral("Full name"), QStringLiteral("Owner full name"),
                    &signup_rules::Form::fullName, QStringLiteral("signupFullName"), false,
                    [](const QString &t) { return signup_rules::nameMin(t); });
    auto *password =
        field(QStringLiteral("Password"), QStringLiteral("Minimum 6 characters"),
              &signup_rules::Form::password, QStringLiteral("signupPassword"), m_hidePassword,
              [](const QString &t) { return signup_rules::passwordMin(t); });
    auto *confirm = field(QStringLiteral("Confirm password"), QStringLiteral("Re-enter password"),
                          &signup_rules::Form::confirmation, QStringLiteral("signupConfirm"),
                          m_hideConfirmation, [self](const QString &t) -> std::optional<QString> {
                              if (!self) return std::nullopt;
                              // The password is read from the form at each check, not copied at
                              // build time, so the comparison uses its latest text. accountValid
                              // compares the two again on "Continue".
                              return signup_rules::confirmPassword(t, self->m_form.password);
                          });
    // flag points to a member of the screen, so it may be used only after self has been checked.
    // Hiding is an option given when a field is made, which is why a press rebuilds the form; the
    // text comes back from m_form.
    const auto eye = [&](bool hidden, bool *flag, const QString &name) {
        auto *b = new TilloraIconButton(
            hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
            hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"),
            [self, flag] {
                if (!self) return;
                *flag = !*flag;
                self->rebuild();
            },
            box);
        b->setObjectName(name);
        return b;
    };
    // Puts a field and its eye button in one row, so that the grid treats the pair as a single
    // cell. The stretch gives the field the width the button leaves.
    const auto withEye = [&](QWidget *f, QWidget *button) {
        auto *row = new QWidget(box);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        f->setParent(row);
        line->addWidget(f, 1);
        button->setParent(row);
        line->addWidget(button);
        return row;
    };
    fields << withEye(password, eye(m_hidePassword, &m_hidePassword, QStringLiteral("signupEye")));
    fields << withEye(
        confirm, eye(m_hideConfirmation, &m_hideConfirmation, QStringLiteral("signupConfirmEye")));
    const int columns = m_two ? 2 : 1;
    // Fills row by row: with two columns index 3 goes to row 1, column 1; with one column it goes
    // to row 3.
    for (int i = 0; i < fields.size(); ++i)
        grid->addWidget(fields.at(i), i / columns, i % columns);
    return box;
}

// Makes the logo row and the six business fields from m_form. Which kind of area field appears
// depends on the chosen country.
QWidget *SignupScreen::businessStep(QWidget *parent)
{
    QPointer<SignupScreen> self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("business-step"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // For the combo boxes, which have no validator. Like the text fields, they show nothing until
    // m_showErrors is set.
    const auto err = [this](const std::optional<QString> &v) -> std::optional<QString> {
        return m_showErrors ? signup_rules::required(v) : std::nullopt;
    };

    // Logo row.
    auto *logo = new QFrame(box);
    // The style sheet selects by this name, so the border stays on the row and does not spread to
    // the widgets inside it.
    logo->setObjectName(QStringLiteral("signupLogoRow"));
    module_kit::themedSheet(logo, [] {
        return QStringLiteral("#signupLogoRow{border:1px solid %1;border-radius:10px;}")
            .arg(TilloraKitColors::current().outlineVariant.name());
    });
    auto *logoRow = new QHBoxLayout(logo);
    logoRow->setContentsMargins(10, 10, 10, 10);
    auto *thumb = new QLabel(logo);
    thumb->setFixedSize(54, 54);
    // The picture is scaled to cover the square and may stick out on one side: 200 by 100 becomes
    // 108 by 54, and centring shows its middle.
    thumb->setAlignment(Qt::AlignCenter);
    QPixmap picture;
    // Bytes that Qt cannot decode leave the icon in place. They still count as a picked logo
    // below, where only the bytes are looked at.
    if (!m_form.logoBytes.isEmpty() && picture.loadFromData(m_form.logoBytes))
        thumb->setPixmap(
            picture.scaled(54, 54, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    else
        logoRow->addWidget(new TilloraIcon(QStringLiteral("add_business"), 28, true, logo));
    // Without a picture the label is in no layout, and as a child of the row it would sit in the
    // corner if it were not hidden.
    if (!thumb->pixmap().isNull())
        logoRow->addWidget(thumb);
    else
        thumb->hide();
    auto *logoTexts = new QVBoxLayout;
    logoTexts->addWidget(tilloraText(QStringLiteral("Business logo"), 13, 600, false, logo));
    const bool picked = !m_form.logoBytes.isEmpty();
    auto *logoLine = tilloraText(picked ? (m_form.logoName && !m_form.logoName->isEmpty()
                                               ? *m_form.logoName
                                               : QStringLiteral("Logo selected"))
                                        : QStringLiteral("Optional"),
                                 12, 400, true, logo);
    logoLine->setObjectName(QStringLiteral("signupLogoName"));
    logoTexts->addWidget(logoLine);
    logoRow->addLayout(logoTexts, 1);
    auto *upload = new TilloraButton(
        picked ? QStringLiteral("Change") : QStringLiteral("Upload"),
        [self] {
            // A QCoro task starts at the call and runs on when the returned Task is dropped, so
            // nothing has to be kept here.
            if (self) self->pickLogo();
        },
        TilloraButtonVariant::ghost, QStringLiteral("upload"), logo);
    upload->setObjectName(QStringLiteral("signupUpload"));
    logoRow->addWidget(upload);
    if (picked) {
        auto *remove = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Remove logo"),
            [self] {
                if (self) self->clearLogo();
            },
            logo);
        remove->setObjectName(QStringLiteral("signupRemoveLogo"));
        logoRow->addWidget(remove);
    }
    column->addWidget(logo);

    QList<QWidget *> fields;
    // Like the maker in accountStep, but the handler just stores the text. The check is run here
    // when the form is built with m_showErrors set.
    const auto text = [&](const QString &title, const QString &hint,
                          QString signup_rules::Form::*member, const QString &name) {
        TilloraTextField::Options o;
        o.label = title;
        o.hint = hint;
        o.validator = [](const QString &t) { return signup_rules::required(t); };
        auto *f = new TilloraTextField(o, box);
        f->setObjectName(name);
        f->setText(m_form.*member);
        connect(f, &TilloraTextField::changed, f, [self, member](const QString &v) {
            if (self) self->m_form.*member = v;
        });
        if (m_showErrors) f->validate();
        return f;
    };
    fields << text(QStringLiteral("Business name"), QStringLiteral("Your business name"),
                   &signup_rules::Form::businessName, QStringLiteral("signupBusinessName"));
    fields << text(QStringLiteral("Business phone"), QStringLiteral("Main phone number"),
                   &signup_rules::Form::phone, QStringLiteral("signupPhone"));

    QList<QPair<QString, QString>> countries = TilloraCountries::all();
    // Sorted without regard to case. Positions therefore differ from the source list, and choices
    // are looked up by their data, not by index.
    std::sort(countries.begin(), countries.end(),
              [](const auto &a, const auto &b) { return a.first.toLower() < b.first.toLower(); });
    auto *country = choice(QStringLiteral("signupCountry"), box);
    for (const auto &c : countries) {
        // The name is both the text and the data, because m_form.country holds the name. The code
        // serves the flag and the sub line.
        country->addItem(flagIcon(c.second, c.first == QLatin1String("Somaliland")), c.first,
                         c.first);
        country->setItemData(country->count() - 1, c.second, kSignupOptionSubLineRole);
    }
    // An index of -1 leaves the combo empty; findData gives the same for a name that is not in the
    // list.
    country->setCurrentIndex(m_form.country ? country->findData(*m_form.country) : -1);
    // activated comes from the user's choice and not from setCurrentIndex, so building the form
    // does not change it.
    connect(country, &QComboBox::activated, country, [self, country](int index) {
        if (!self) return;
        const QString name = country->itemData(index).toString();
        // setCountry rebuilds the form and replaces this combo, so it waits until the combo has
        // finished its signal. The name is copied because the combo may be gone by then.
        QTimer::singleShot(0, self, [self, name] {
            if (self) self->setCountry(name);
        });
    });
    fields << labelled(QStringLiteral("Country / Region"), country, err(m_form.country), box);

    const QString chosen = m_form.country.value_or(QString());
    const QStringList areas = TilloraCountries::areasOf(chosen);
    // A country with known areas offers them as a list. Any other takes free text, and with no
    // country that field is disabled.
    if (!areas.isEmpty()) {
        auto *area = choice(QStringLiteral("area-dropdown-") + chosen, box);
        area->addItems(areas);
        // setCountry resets the area, so a value found here was entered for this same country.
        area->setCurrentIndex(m_form.area ? int(areas.indexOf(*m_form.area)) : -1);
        connect(area, &QComboBox::activated, area, [self, area](int index) {
            if (self) self->m_form.area = area->itemText(index);
        });
        fields << labelled(QStringLiteral("City / Area"), area, err(m_form.area), box);
    } else {
        TilloraTextField::Options o;
        o.label = QStringLiteral("City / Area");
        o.hint = chosen.isEmpty() ? QStringLiteral("Choose country first")
                                  : QStringLiteral("City or area");
        o.enabled = !chosen.isEmpty();
        o.prefixIcon = new TilloraIcon(QStringLiteral("location_city"), 18, true);
        o.validator = [](const QString &t) { return signup_rules::required(t); };
        auto *area = new TilloraTextField(o, box);
        area->setObjectName(QStringLiteral("area-text-") + chosen);
        area->setText(m_form.area.value_or(QString()));
        connect(area, &TilloraTextField::changed, area, [self](const QString &v) {
            // No other field depends on the area, so it is stored without a rebuild and the user
            // can go on typing.
            if (self) self->m_form.area = v;
        });
        if (m_showErrors) area->validate();
        fields << area;
    }
    fields << text(QStringLiteral("Street address"), QStringLiteral("Shop, building, street"),
                   &signup_rules::Form::address, QStringLiteral("signupAddress"));

    QList<TilloraCurrencyOption> currencies = TilloraCurrencies::builtIn();
    std::sort(currencies.begin(), currencies.end(),
              [](const auto &a, const auto &b) { return a.code < b.code; });
    auto *currency = choice(QStringLiteral("signupCurrency"), box);
    for (const TilloraCurrencyOption &c : currencies) {
        // The data is the bare code, which is what m_form.baseCurrency holds and findData looks
        // for below.
        currency->addItem(flagIcon(c.countryCode, c.code == QLatin1String("SLSH")),
                          c.code + QStringLiteral(" - ") + c.name, c.code);
        const int at = currency->count() - 1;
        // A currency without a country gets an empty sub line, and OptionDelegate then makes its
        // row 36 px high, not 48.
        currency->setItemData(at, c.country.trimmed(), kSignupOptionSubLineRole);
        currency->setItemData(at, c.symbol.trimmed(), kSignupOptionTrailingRole);
    }
    currency->setCurrentIndex(currency->findData(m_form.baseCurrency));
    connect(currency, &QComboBox::activated, currency, [self, currency](int index) {
        if (!self) return;
        const QString code = currency->itemData(index).toString();
        self->m_form.baseCurrency = code.isEmpty() ? QStringLiteral("USD") : code;
        // From now on setCountry leaves the currency alone, even if the user picked the one
        // already shown.
        self->m_form.baseCurrencyPicked = true;
    });
    fields << labelled(QStringLiteral("Base currency"), currency,
                       err(std::optional<QString>(m_form.baseCurrency)), box);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const int columns = m_two ? 2 : 1;
    // With two columns the six fields make three rows, and the country and the area stand side by
    // side in the second.
    for (int i = 0; i < fields.size(); ++i)
        grid->addWidget(fields.at(i), i / columns, i % columns);
    column->addLayout(grid);
    return box;
}

// Throws the old content away and builds the card again from the current state. Anything a widget
// must keep across this call has to be in a member first.
void SignupScreen::rebuild()
{
    QLayout *column = m_cardBody->layout();
    auth_screen::emptyLayout(column);
    QPointer<SignupScreen> self(this);
    // Read once, so the texts and the handlers of one build agree with each other.
    const bool loading = authProvider()->state().loading;
    auto *body = new QWidget(m_cardBody);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    // Brand.
    auto *brand = new QHBoxLayout;
    brand->addWidget(tilloraWordmark(QStringLiteral("signupWordmark"), body));
    brand->addStretch(1);
    brand->addWidget(tilloraText(QStringLiteral("Signup"), 12, 600, true, body));
    v->addLayout(brand);

    // Step guide.
    auto *guide = new QHBoxLayout;
    const auto accent = [] { return tilloraPalette().primary; };
    for (int index = 0; index < 2; ++index) {
        const bool active = index == m_step;
        const bool done = index < m_step;
        auto *pill = new QFrame(body);
        // Each pill has its own name because its style sheet selects by it.
        pill->setObjectName(QStringLiteral("signupStep%1").arg(index));
        pill->setProperty("state", active ? "active" : done ? "done" : "muted");
        // The colours are read inside the function and not stored with it, so each call gives the
        // sheet for the current theme. index and active are copied, since the loop variables are
        // gone by a later call.
        module_kit::themedSheet(pill, [index, active, accent] {
            QColor bg = accent();
            bg.setAlphaF(0.08f);
            return QStringLiteral(
                       "#signupStep%1{border:1px solid %2;border-radius:10px;background:%3;}")
                .arg(index)
                .arg(active ? accent().name()
                            : auth_colors::stepLine(ThemeController::theme()).name())
                .arg(active ? bg.name(QColor::HexArgb) : QStringLiteral("transparent"));
        });
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(10, 6, 10, 6);
        const QString icon = done         ? QStringLiteral("check_circle")
                             : index == 0 ? QStringLiteral("person")
                                          : QStringLiteral("storefront");
        row->addWidget(new TilloraIcon(icon, 18, !(active || done), pill));
        row->addWidget(
            new TilloraLabel(index == 0 ? QStringLiteral("Account") : QStringLiteral("Business"),
                             TilloraTextStyle{}.withSize(13).withWeight(600),
                             active || done ? TilloraLabel::ColorRole(accent)
                                            : TilloraLabel::onSurfaceVariant(),
                             pill),
            1);
        guide->addWidget(pill, 1);
        if (index == 0) {
            auto *line = new QWidget(body);
            line->setFixedSize(24, 2);
            // A plain QWidget does not fill its background by itself; with this it uses the
            // palette's Window colour, which paintLine sets.
            line->setAutoFillBackground(true);
            const auto paintLine = [line] {
                QPalette linePalette = line->palette();
                linePalette.setColor(QPalette::Window,
                                     auth_colors::stepLine(ThemeController::theme()));
                line->setPalette(linePalette);
            };
            paintLine();
            followTheme(line, paintLine);
            guide->addWidget(line, 0, Qt::AlignVCenter);
        }
    }
    v->addLayout(guide);

    auto *title = tilloraText(m_step == 0 ? QStringLiteral("Create account")
                                          : QStringLiteral("Business setup"),
                              20, 700, false, body);
    title->setObjectName(QStringLiteral("signupTitle"));
    v->addWidget(title);
    // Takes 10 px off the layout's spacing of 14, so the subtitle sits close under the title.
    v->addSpacing(-10);
    v->addWidget(tilloraText(m_step == 0 ? QStringLiteral("Continue with email.")
                                         : QStringLiteral("Add logo, location, and currency."),
                             13, 400, true, body));
    QWidget *step = m_step == 0 ? accountStep(body) : businessStep(body);
    v->addWidget(step);
    // A change of step fades the new step's form in.
    if (m_shownStep != m_step) {
        // A negative m_shownStep means that no step has been shown yet, so the first build appears
        // at once. A rebuild within a step does not get here and does not flicker.
        if (m_shownStep >= 0) TilloraCrossFade::fadeIn(step, kStepFadeMs);
        m_shownStep = m_step;
    }

    // Actions.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (m_step == 1) {
        auto *back = new TilloraButton(QStringLiteral("Back"), body);
        back->setObjectName(QStringLiteral("signupBack"));
        back->setVariant(TilloraButtonVariant::outline);
        back->setIconName(QStringLiteral("arrow_back"));
        back->setButtonHeight(44);
        back->setExpanded(true);
        // During a request the buttons get no handler, so the form can be neither left nor sent
        // again. The rebuild in onState puts the handlers back.
        if (!loading)
            back->setOnPressed([self] {
                if (self) self->prevStep();
            });
        actions->addWidget(back, 1);
    }
    auto *main = new TilloraButton(loading       ? QStringLiteral("Please wait...")
                                   : m_step == 0 ? QStringLiteral("Continue with email")
                                                 : QStringLiteral("Create business"),
                                   body);
    main->setObjectName(QStringLiteral("signupMain"));
    main->setButtonHeight(44);
    main->setExpanded(true);
    main->setLoading(loading);
    main->setIconName(m_step == 0 ? QStringLiteral("mail") : QStringLiteral("check_circle"));
    if (!loading)
        main->setOnPressed([self] {
            if (!self) return;
            if (self->m_step == 0)
                self->nextStep();
            else
                self->submit();
        });
    actions->addWidget(main, 1);
    v->addLayout(actions);
    auto *login = new TilloraButton(QStringLiteral("Already have an account? Login"), body);
    login->setObjectName(QStringLiteral("signupLogin"));
    login->setVariant(TilloraButtonVariant::ghost);
    if (!loading)
        login->setOnPressed([self] {
            if (!self) return;
            auto *nav = Navigator::of(self);
            if (!nav) return;
            // Goes back when there is a page beneath this one; otherwise the login page takes this
            // screen's place.
            if (nav->canPop())
                nav->pop();
            else
                nav->replaceAll(AppRoutes::kLogin);
        });
    v->addWidget(login, 0, Qt::AlignHCenter);
    // This is the layout emptied at the top, so the next rebuild finds this body and removes it.
    column->addWidget(body);
}

} // namespace mirvanto
