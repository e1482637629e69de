/*
 * Builds a number-entry dialog and turns key presses and typed text into one grouped figure. The
 * line edit's text is the only store of the value: pressKey() reads it back through
 * normalizeRaw(), changes the plain digits and hands them to setInput(), which formats them and
 * writes them to the field. onTyped() sends typed text the same way. m_replace says that the next
 * digit or dot key starts a new figure, m_settingText keeps the dialog's own writes out of
 * onTyped(), and m_open lets closeConfirmed() act once.
 */
#include "features/admin/sales/editor/quick_number_keypad.h"

#include "core/money/decimal.h"
#include "core/theme/app_text_styles.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

QuickNumberKeypad::QuickNumberKeypad(QWidget *context, QString title, QString itemName,
                                     QString startText, int decimals)
    : TilloraDialogShell(context)
    , m_decimals(decimals)
{
    setObjectName(QStringLiteral("quickNumberKeypad"));
    setCardRadius(12);
    // At most 430 px wide, less in a narrow window: a 400 px window allows 364.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(430, window.width() - 36), window.height() - 48);
    });
    setFillWidth(true);

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->addWidget(new TilloraLabel(title, AppTextStyles::title().withWeight(700),
                                     TilloraLabel::onSurface(), card()),
                    1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { closeConfirmed(false); },
        card());
    close->setObjectName(QStringLiteral("keypad_close"));
    head->addWidget(close);
    column->addLayout(head);
    auto *name =
        new TilloraLabel(itemName.isEmpty() ? QStringLiteral("Item") : itemName,
                         AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(), card());
    column->addWidget(name);

    TilloraTextField::Options o;
    o.label = title;
    o.style = AppTextStyles::body().withSize(34).withWeight(700);
    // Commas must pass, because the grouped text in the field holds them; a minus sign does not.
    o.inputValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")));
    m_field = new TilloraTextField(o, card());
    m_field->setObjectName(QStringLiteral("keypadField"));
    m_edit = m_field->lineEdit();
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Written before the signals are connected and not through setInput(), so the text stays as
    // the caller gave it and m_replace stays true: the first digit key replaces it.
    m_edit->setText(startText);
    m_edit->selectAll();
    connect(m_field, &TilloraTextField::changed, this, &QuickNumberKeypad::onTyped);
    connect(m_field, &TilloraTextField::submitted, this, [this] { closeConfirmed(true); });
    // The selection waits for the event loop, after the tap's own mouse handling, which would
    // otherwise place the cursor and drop it.
    connect(m_field, &TilloraTextField::tapped, this, [this] {
        m_replace = true;
        QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->selectAll(); });
    });
    column->addWidget(m_field);

    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const QStringList keys{QStringLiteral("7"),
                           QStringLiteral("8"),
                           QStringLiteral("9"),
                           QStringLiteral("back"),
                           QStringLiteral("4"),
                           QStringLiteral("5"),
                           QStringLiteral("6"),
                           QStringLiteral("clear"),
                           QStringLiteral("1"),
                           QStringLiteral("2"),
                           QStringLiteral("3"),
                           QStringLiteral("+1"),
                           QStringLiteral("0"),
                           QStringLiteral("00"),
                           m_decimals == 0 ? QStringLiteral("000") : QStringLiteral("."),
                           QStringLiteral("ok")};
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        const QString label = key == QStringLiteral("clear") ? QStringLiteral("C")
                              : key == QStringLiteral("back") || key == QStringLiteral("ok")
                                  ? QString()
                                  : key;
        auto *button = new TilloraButton(
            label, [this, key] { pressKey(key); }, TilloraButtonVariant::primary, QString(),
            card());
        button->setObjectName(QStringLiteral("keypad_") + key);
        button->setButtonHeight(58);
        // Without focus of their own, the keys leave it in the field and the keyboard goes on
        // typing there.
        button->setFocusPolicy(Qt::NoFocus);
        // Every key takes an equal share of the row, whatever its label or icon.
        button->setExpanded(true);
        if (key == QStringLiteral("back")) button->setIconName(QStringLiteral("backspace"));
        if (key == QStringLiteral("ok")) {
            button->setIconName(QStringLiteral("check"));
        } else {
            // "ok" alone keeps the primary variant it was made with.
            button->setVariant(key == QStringLiteral("clear") ? TilloraButtonVariant::danger
                                                              : TilloraButtonVariant::outline);
        }
        // Fills the grid row by row: index 7, "clear", lands in row 1, column 3.
        grid->addWidget(button, i / 4, i % 4);
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    QTimer::singleShot(0, m_edit, [edit = m_edit] {
        edit->setFocus();
        edit->selectAll();
    });
}

// The text keeps its group commas, as in "1,234.5", so a caller has to allow for them when it
// reads the number.
QString QuickNumberKeypad::text() const
{
    return m_edit->text();
}

// Undoes the grouping: "1,234.5" becomes "1234.5". Several dots may remain; formatInput() deals
// with those.
QString QuickNumberKeypad::normalizeRaw(const QString &text)
{
    QString out;
    for (const QChar c : text.trimmed())
        if (c.isDigit() || c == QLatin1Char('.')) out.append(c);
    return out;
}

// An empty integer part reads as 0, and so does one too long for a qint64. `dot` keeps a bare
// trailing dot, so "12." survives until its fraction is typed.
QString QuickNumberKeypad::groupedNumber(const QString &integer, const QString &fraction,
                                         bool dot) const
{
    bool ok = false;
    qint64 whole = (integer.isEmpty() ? QStringLiteral("0") : integer).toLongLong(&ok);
    if (!ok) whole = 0;
    QLocale c = QLocale::c();
    // QLocale::c() leaves out group separators by default; the default options bring them back,
    // giving "1,234".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    QString out = c.toString(whole);
    if (m_decimals > 0 && (dot || !fraction.isEmpty())) out += QLatin1Char('.') + fraction;
    return out;
}

// With two decimals "1234.567" becomes "1,234.56": extra digits are cut, not rounded. Empty input
// stays empty instead of turning into 0.
QString QuickNumberKeypad::formatInput(const QString &text) const
{
    const QString raw = normalizeRaw(text);
    if (raw.isEmpty()) return {};
    const qsizetype dot = raw.indexOf(QLatin1Char('.'));
    if (m_decimals == 0) return groupedNumber(dot < 0 ? raw : raw.left(dot), {}, false);
    if (dot < 0) return groupedNumber(raw, {}, false);
    // Dots after the first are dropped before the cut, so "1.2.3" reads as 1.23.
    QString fraction = raw.mid(dot + 1).remove(QLatin1Char('.')).left(m_decimals);
    return groupedNumber(raw.left(dot), fraction, true);
}

void QuickNumberKeypad::setInput(const QString &raw)
{
    // Once the dialog is closing, a late key no longer changes the text the caller reads.
    if (!m_open) return;
    m_settingText = true;
    m_edit->setText(formatInput(raw));
    m_edit->setCursorPosition(m_edit->text().size());
    m_settingText = false;
}

void QuickNumberKeypad::pressKey(const QString &key)
{
    if (!m_open) return;
    QString raw = normalizeRaw(m_edit->text());
    if (key == QStringLiteral("ok")) {
        closeConfirmed(true);
        return;
    }
    // Deletes the last digit even while a replacement is pending, so the start text can be
    // corrected from its end.
    if (key == QStringLiteral("back")) {
        if (!raw.isEmpty()) raw.chop(1);
        m_replace = false;
        setInput(raw);
    } else if (key == QStringLiteral("clear")) {
        m_replace = true;
        setInput({});
    } else if (key == QStringLiteral(".")) {
        if (m_decimals == 0) return;
        if (m_replace)
            raw = QStringLiteral("0.");
        else if (!raw.contains(QLatin1Char('.')))
            raw = raw.isEmpty() ? QStringLiteral("0.") : raw + QLatin1Char('.');
        m_replace = false;
        setInput(raw);
    } else if (key == QStringLiteral("+1")) {
        // Counts up from the figure shown, whatever m_replace says; an empty field gives 1. When
        // the sum is not a valid Decimal the old figure stays.
        const Decimal value = Decimal::parse(raw).value_or(Decimal());
        const Decimal raised = value + Decimal::fromInt(1);
        const QString next =
            raised.isValid() ? raised.rounded(m_decimals > 0 ? 4 : 0).toText() : raw;
        m_replace = false;
        setInput(next);
    } else {
        // A pending replacement starts from the key alone, with "00" and "000" counting as a
        // single 0.
        if (m_replace)
            raw = key.startsWith(QStringLiteral("00")) ? QStringLiteral("0") : key;
        else
            raw += key;
        // Strips leading zeros but keeps those of a fraction: "0" then "5" gives "5", "0" then
        // "00" gives "0", and "0.5" is left as it is.
        if (raw.size() >= 2 && raw.startsWith(QLatin1Char('0')) &&
            !raw.startsWith(QStringLiteral("0."))) {
            while (raw.startsWith(QLatin1Char('0')) && !raw.startsWith(QStringLiteral("0.")))
                raw.remove(0, 1);
            if (raw.isEmpty() || raw.startsWith(QLatin1Char('.'))) raw.prepend(QLatin1Char('0'));
        }
        m_replace = false;
        setInput(raw);
    }
    if (m_open) m_edit->setFocus();
}

// Rewrites the field only when formatting changes the text, because setInput() moves the cursor to
// the end.
void QuickNumberKeypad::onTyped(const QString &text)
{
    if (m_settingText) return;
    m_replace = false;
    const QString formatted = formatInput(text);
    if (formatted != text) setInput(text);
}

// Enter can arrive both from the field and through keyPressEvent(); m_open lets the first one
// close the dialog and ignores the other.
void QuickNumberKeypad::closeConfirmed(bool confirmed)
{
    if (!m_open) return;
    m_open = false;
    if (confirmed)
        accept();
    else
        reject();
}

void QuickNumberKeypad::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape are handled here so that both pass through closeConfirmed() and clear
    // m_open.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        closeConfirmed(true);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        closeConfirmed(false);
        return;
    }
    TilloraDialogShell::keyPressEvent(event);
}

} // namespace mirvanto
