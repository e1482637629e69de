/*
 * Builds the contact page, checks its form on the device and shows the outcome beside the fields
 * or in a snack bar. build() creates the widgets and records the four fields and their error
 * labels by index; send() reads the fields through those lists, stores one error text for each in
 * m_errors and lets showErrors() paint them. Typed text and errors live in the page and not in the
 * widgets, so a rebuild can restore both. The helpers in the unnamed namespace supply the hint
 * painting, the field style and the cards.
 */
#include "features/landing/landing_contact_page.h"

#include "core/theme/theme_controller.h"
#include "features/landing/landing_kit.h"
#include "features/landing/landing_palette.h"
#include "features/landing/landing_scaffold.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_snack_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace mirvanto {

namespace lp = landing_palette;

// The contact card and acknowledgement() both take the address from here, so the two cannot drift
// apart; the phone number works the same way.
QString LandingContactDetails::email()
{
    return QStringLiteral("hello@mirvanto.app");
}

QString LandingContactDetails::phone()
{
    return QStringLiteral("+252 61 555 0199");
}

namespace {

// The index is shared by these three arrays, m_texts, m_fields, m_errorLabels and m_errors. Index
// 1 gets the e-mail check and index 3 is the multi-line field, so a new order here also needs
// changes in send(), showErrors() and build().
const char *const kLabels[4] = {"Full name", "Email address", "Business name", "Message"};
const char *const kHints[4] = {"Enter your full name", "Enter your email",
                               "Enter your business name", "Tell us how we can help"};
const char *const kNames[4] = {"contactName", "contactEmail", "contactBusiness", "contactMessage"};

// The fields draw their own hint: a style sheet sets the placeholder to a half-tone of the
// typed text's colour and size, where the hint is smaller and a grey of its own.
void paintHint(QWidget *on, const QFont &typed, const QRectF &area, const QString &hint,
               Qt::Alignment align)
{
    QPainter p(on);
    QFont font = typed;
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(lp::gray400());
    // Measured with the 13 px font that draws the hint; the typed font's metrics would cut it at
    // the wrong place.
    const QString shown = QFontMetrics(font).elidedText(hint, Qt::ElideRight, int(area.width()));
    p.drawText(area, int(align), shown);
}

class HintedLineEdit : public QLineEdit
{
public:
    HintedLineEdit(const QString &hint, QWidget *parent)
        : QLineEdit(parent)
        , m_hint(hint)
    {
        // The hint is only painted and is not set as a placeholder, so the accessible description
        // is what makes it available to assistive tools.
        setAccessibleDescription(hint);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        // The base class paints first, so the hint lies over the field's background. It goes by
        // the text and not by focus, so it stays in an empty field that has the cursor.
        if (!text().isEmpty()) return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The contents box less the line edit's own 2 px side margin, where its text starts.
        QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        area = area.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
        // visualAlignment() turns left into right in a right-to-left layout, so the hint starts on
        // the side where typing starts.
        paintHint(this, font(), area, m_hint,
                  Qt::AlignVCenter | QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
    }

private:
    QString m_hint;
};

// The multi-line counterpart of HintedLineEdit. A scroll area's paint event belongs to its
// viewport, so the hint is painted there and not on the edit itself.
class HintedTextEdit : public QPlainTextEdit
{
public:
    HintedTextEdit(const QString &hint, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_hint(hint)
    {
        setAccessibleDescription(hint);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPlainTextEdit::paintEvent(event);
        if (!document()->isEmpty()) return;
        const qreal margin = document()->documentMargin();
        // The document margin is where the first typed character would stand. The bottom is not
        // inset, since the hint is aligned to the top.
        const QRectF area = QRectF(viewport()->rect()).adjusted(margin, margin, -margin, 0);
        paintHint(viewport(), font(), area.translated(contentOffset()), m_hint,
                  Qt::AlignTop | QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
    }

private:
    QString m_hint;
};

// Returns the whole style sheet for one field, with the widget type as selector. A normal
// single-line field gets "QLineEdit", a 1 px gray200 border and "padding: 14px 16px"; an error
// changes the border in both the plain and the focused rule, so it stays visible while the user
// corrects the text.
QString fieldStyle(bool error, bool multiLine)
{
    const QColor brand = lp::brand();
    const QString border = QStringLiteral("1px solid %1")
                               .arg((error ? lp::error() : lp::gray200()).name(QColor::HexRgb));
    const QString focus = error ? QStringLiteral("1.2px solid %1").arg(lp::error().name())
                                : QStringLiteral("1.3px solid rgba(%1, %2, %3, 140)")
                                      .arg(brand.red())
                                      .arg(brand.green())
                                      .arg(brand.blue());
    const QString type = multiLine ? QStringLiteral("QPlainTextEdit") : QStringLiteral("QLineEdit");
    return QStringLiteral("%1 { background: %5; border: %2; border-radius: 16px; "
                          "padding: %3px 16px; color: %6; font-size: 14px; }"
                          "%1:focus { border: %4; }")
        .arg(type, border, multiLine ? QStringLiteral("16") : QStringLiteral("14"), focus,
             lp::fieldFill().name(), lp::gray900().name());
}

QWidget *hero(bool compact, QWidget *parent)
{
    auto *card = new LandingHeroCard(compact, QPoint(10, 30), parent);
    card->setObjectName(QStringLiteral("contactHero"));
    auto *c = new QVBoxLayout(card);
    const int pad = compact ? 18 : 28;
    c->setContentsMargins(pad, pad, pad, pad);
    c->setSpacing(0);
    auto *chip = new LandingFrame({lp::brand(0.08), QColor(), 0, 14, std::nullopt}, card);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 7, 12, 7);
    auto *chipText = landingText(QStringLiteral("CONTACT"), 11, 700, lp::brand(), chip);
    // Keeps the chip on one line, as wide as its word.
    chipText->setWordWrap(false);
    row->addWidget(chipText);
    c->addWidget(chip, 0, Qt::AlignLeft);
    c->addSpacing(14);
    c->addWidget(landingText(QStringLiteral("Talk to the Mirvanto team"), compact ? 26 : 34, 700,
                             lp::gray900(), card, 1.15));
    c->addSpacing(10);
    auto *text = landingText(QStringLiteral("Contact us for sales, onboarding, support, or general "
                                            "questions. We are here to help you get started with "
                                            "Mirvanto smoothly."),
                             compact ? 14 : 15, 400, lp::gray600(), card, 1.65);
    text->setObjectName(QStringLiteral("contactHeroText"));
    // Limits the line length on wide windows, where the card itself can grow further.
    text->setMaximumWidth(760);
    c->addWidget(text);
    return card;
}

// One layout serves all three cards. The phone flag only changes the look and the object name: the
// icon box gets the full brand colour with a white icon, where the other cards use a
// brand-coloured icon on lp::brand(0.08).
QWidget *infoCard(const QString &icon, const QString &label, const QString &value,
                  const QString &description, bool phone, QWidget *parent)
{
    auto *card = new LandingFrame({Qt::white, phone ? lp::brand(0.12) : lp::gray200(), 1, 24,
                                   LandingShadow{QColor(0, 0, 0, 8), 8, 14}},
                                  parent);
    card->setObjectName(phone ? QStringLiteral("contactPhoneCard")
                              : QStringLiteral("contactInfoCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    row->addWidget(new LandingIconBox(icon, 46, phone ? 20 : 22,
                                      phone ? lp::brand() : lp::brand(0.08),
                                      phone ? QColor(Qt::white) : lp::brand(), 14, card),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(landingText(label, 13, 600, lp::gray500(), card));
    auto *valueLabel = landingText(value, 16, 700, lp::gray900(), card);
    valueLabel->setObjectName(QStringLiteral("contactValue"));
    texts->addWidget(valueLabel);
    texts->addWidget(landingText(description, 13, 400, lp::gray600(), card, 1.5));
    row->addLayout(texts, 1);
    return card;
}

QWidget *infoPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *c = landingColumn(panel, 14);
    c->addWidget(infoCard(QStringLiteral("mail_outline"), QStringLiteral("Email"),
                          LandingContactDetails::email(),
                          QStringLiteral("For sales and general support"), false, panel));
    // The brand glyph of the messaging service is not in the icon font: a neutral chat icon.
    c->addWidget(infoCard(QStringLiteral("chat"), QStringLiteral("Phone / WhatsApp"),
                          LandingContactDetails::phone(),
                          QStringLiteral("Reach us directly for quick help and onboarding "
                                         "support."),
                          true, panel));
    c->addWidget(infoCard(QStringLiteral("schedule"), QStringLiteral("Availability"),
                          QStringLiteral("Mon - Sat"),
                          QStringLiteral("Fast response for business inquiries"), false, panel));
    // Takes up spare height, so the cards stay together at the top.
    c->addStretch(1);
    return panel;
}

} // namespace

std::optional<QString> LandingContactPage::required(const QString &text)
{
    // Trimming serves the test only: a field of blanks fails, " a " passes, and the text itself is
    // not changed.
    if (text.trimmed().isEmpty()) return QStringLiteral("This field is required");
    return std::nullopt;
}

std::optional<QString> LandingContactPage::email(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("Email is required");
    // Only the presence of both characters is tested, in any place: "sam@shop" fails for want of a
    // dot, while "a.b@c" passes.
    if (!t.contains(QLatin1Char('@')) || !t.contains(QLatin1Char('.')))
        return QStringLiteral("Enter a valid email");
    return std::nullopt;
}

QString LandingContactPage::acknowledgement()
{
    return QStringLiteral("This form does not send messages yet. Please write to %1 or call %2, "
                          "and we will get back to you.")
        .arg(LandingContactDetails::email(), LandingContactDetails::phone());
}

LandingContactPage::LandingContactPage(QWidget *parent)
    : LandingSubpage(QStringLiteral("landingContactPage"), 8, parent)
{
    // Called from this constructor's body, where the members exist and the virtual build()
    // resolves to this class; during the base constructor it would not.
    start();
}

QStringList LandingContactPage::errors() const
{
    // The result of the last send(). Typing does not update it, and before the first send() it
    // holds four empty strings.
    return m_errors;
}

bool LandingContactPage::send()
{
    QString texts[4];
    for (int i = 0; i < 4; ++i) {
        // The casts work on the hinted classes although they lack Q_OBJECT, because they inherit
        // the meta-object of their Qt base. An index without a field gives null, its text stays
        // empty and the check fails.
        if (auto *line = qobject_cast<QLineEdit *>(m_fields.value(i)))
            texts[i] = line->text();
        else if (auto *edit = qobject_cast<QPlainTextEdit *>(m_fields.value(i)))
            texts[i] = edit->toPlainText();
    }
    // An empty string stands for a passed check. "Sam", "sam@shop", "" and "Hi" give "", "Enter a
    // valid email", "This field is required" and "", so send() returns false and no snack bar
    // appears.
    m_errors = {required(texts[0]).value_or(QString()), email(texts[1]).value_or(QString()),
                required(texts[2]).value_or(QString()), required(texts[3]).value_or(QString())};
    showErrors();
    const bool ok = std::all_of(m_errors.cbegin(), m_errors.cend(),
                                [](const QString &e) { return e.isEmpty(); });
    if (ok) showTilloraSnackBar(this, tilloraSnackBar(acknowledgement()));
    return ok;
}

void LandingContactPage::showErrors()
{
    for (int i = 0; i < 4 && i < m_fields.size(); ++i) {
        const bool error = !m_errors.value(i).isEmpty();
        // Index 3 needs the QPlainTextEdit selector; with the other one the rules would not match
        // the message field.
        m_fields[i]->setStyleSheet(fieldStyle(error, i == 3));
        // The cast is unchecked, so m_errorLabels must hold nothing but the labels that build()
        // makes with landingText().
        auto *label = static_cast<TilloraLabel *>(m_errorLabels[i]);
        label->setPlainText(m_errors.value(i));
        // A hidden label takes no room in the layout, so a field without an error leaves no gap
        // below it.
        label->setVisible(error);
    }
}

void LandingContactPage::build()
{
    // What was typed stays across a rebuild for another width class.
    for (int i = 0; i < m_fields.size() && i < 4; ++i) {
        if (auto *line = qobject_cast<QLineEdit *>(m_fields[i]))
            m_texts[i] = line->text();
        else if (auto *edit = qobject_cast<QPlainTextEdit *>(m_fields[i]))
            m_texts[i] = edit->toPlainText();
    }
    // The lists do not own the widgets. They are emptied only after the texts were copied out
    // above, and before the new fields are appended, so that index 0 is the new name field again.
    m_fields.clear();
    m_errorLabels.clear();
    QVBoxLayout *c = newList();
    QWidget *list = c->parentWidget();
    const bool compact = sizeClass() == 0;
    c->addWidget(hero(compact, list));
    c->addSpacing(20);

    auto *form = new LandingFrame(
        {Qt::white, lp::gray200(), 1, 26, LandingShadow{QColor(0, 0, 0, 9), 10, 18}}, list);
    form->setObjectName(QStringLiteral("contactForm"));
    auto *f = new QVBoxLayout(form);
    const int pad = compact ? 16 : 22;
    f->setContentsMargins(pad, pad, pad, pad);
    f->setSpacing(0);
    f->addWidget(landingText(QStringLiteral("Send us a message"), compact ? 18 : 20, 700,
                             lp::gray900(), form));
    f->addSpacing(8);
    f->addWidget(landingText(QStringLiteral("Fill in the form below and we will get back to you."),
                             compact ? 13 : 14, 400, lp::gray500(), form, 1.5));
    f->addSpacing(18);
    QList<QWidget *> fieldBoxes;
    for (int i = 0; i < 4; ++i) {
        auto *box = new QWidget(form);
        auto *bc = landingColumn(box, 6);
        QColor labelColor = lp::gray900();
        labelColor.setAlphaF(0.75f);
        bc->addWidget(landingText(QString::fromUtf8(kLabels[i]), 13, 500, labelColor, box));
        QWidget *field = nullptr;
        if (i == 3) {
            auto *edit = new HintedTextEdit(QString::fromUtf8(kHints[i]), box);
            edit->setPlainText(m_texts[i]);
            // Comes to 158 px. The 32 equals the 16 px of padding above and below that
            // fieldStyle() gives this field, so more padding there would leave less room for text
            // here.
            edit->setFixedHeight(6 * 21 + 32);
            // Tab moves on to the next control instead of entering a tab character, so keyboard
            // users can leave the message.
            edit->setTabChangesFocus(true);
            field = edit;
        } else {
            auto *line = new HintedLineEdit(QString::fromUtf8(kHints[i]), box);
            line->setText(m_texts[i]);
            // Only a hint to input methods such as on-screen keyboards; pasted text can still be
            // anything, and email() does the checking.
            if (i == 1) line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
            field = line;
        }
        field->setObjectName(QString::fromUtf8(kNames[i]));
        bc->addWidget(field);
        auto *error = landingText(QString(), 12, 500, lp::error(), box);
        error->setObjectName(QString::fromUtf8(kNames[i]) + QStringLiteral("Error"));
        bc->addWidget(error);
        m_fields.append(field);
        m_errorLabels.append(error);
        fieldBoxes.append(box);
    }
    // In the compact layout name and e-mail stand one above the other; otherwise they share a row
    // in equal parts. Business name and message take the full width in both.
    if (compact) {
        f->addWidget(fieldBoxes[0]);
        f->addSpacing(12);
        f->addWidget(fieldBoxes[1]);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(fieldBoxes[0], 1);
        row->addWidget(fieldBoxes[1], 1);
        f->addLayout(row);
    }
    f->addSpacing(12);
    f->addWidget(fieldBoxes[2]);
    f->addSpacing(12);
    f->addWidget(fieldBoxes[3]);
    f->addSpacing(16);
    const TilloraThemePalette &palette = ThemeController::palette();
    LandingButton::Look look;
    look.fill = palette.buttonBackground;
    look.foreground = palette.buttonForeground;
    look.radius = 16;
    look.textSize = 14;
    look.weight = 600;
    look.icon = QStringLiteral("send");
    look.iconSize = 18;
    look.gap = 8;
    look.fullWidth = compact;
    look.padding = compact ? QMargins(18, 14, 18, 14) : QMargins(20, 16, 20, 16);
    auto *sendButton = new LandingButton(
        QStringLiteral("Send message"), look, [this] { send(); }, form);
    sendButton->setObjectName(QStringLiteral("contactSend"));
    // Without an alignment the layout stretches the button across the form; with AlignLeft it
    // keeps its preferred width.
    f->addWidget(sendButton, 0, compact ? Qt::Alignment() : Qt::AlignLeft);
    // Gives the new fields their first style sheet and hides the empty error labels. m_errors
    // outlives the old widgets, so errors from the last send() come back after a rebuild.
    showErrors();

    QWidget *panel = infoPanel(list);
    if (compact) {
        c->addWidget(form);
        c->addSpacing(14);
        c->addWidget(panel);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(18);
        // The stretch factors divide the width left by the 18 px gap: a row of 1018 px gives about
        // 600 to the form and 400 to the cards. Aligning to the top keeps the shorter side from
        // being stretched to the height of the taller one.
        row->addWidget(form, 6, Qt::AlignTop);
        row->addWidget(panel, 4, Qt::AlignTop);
        c->addLayout(row);
    }
    c->addStretch(1);
    // Comes last, so the list is handed over with all its content in place.
    showList(list, contentWidth(1320));
}

} // namespace mirvanto
