/*
 * Drives the payment note editor dialog without a server: options() supplies accounts, fixed
 * exchange rates and formatting as callbacks, and the tests type amounts, finish, and read back
 * rows, summary labels, toasts and the result. Most tests go through open(), which shows the
 * dialog directly, while showLoadsRatesAndAnswers runs the asynchronous entry function and answers
 * it from a responder. Methods ending in _data feed rows to the test of the same name, matched by
 * column name. The window and the latest dialog are shared state, created in setUp() or open() and
 * deleted in tearDown().
 */
#include "shared/widgets/payment_note_editor_dialog.h"

#include "core/theme/app_text_styles.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_toasts.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Builds the opaque account value that only the callbacks in options() look into. The currency is
// stored as given, so a test can pass "eur" to see how the dialog treats case. An empty name
// becomes, for example, "USD till".
QVariant account(int id, const QString &currency, const QString &name = QString())
{
    return QVariantMap{{"id", id},
                       {"name", name.isEmpty() ? currency + QStringLiteral(" till") : name},
                       {"currency", currency}};
}

// The parse result is dereferenced unchecked, so the text must be a valid number.
Decimal dec(const QString &text)
{
    return *Decimal::parse(text, Decimal::Commas::Strip);
}

// Base USD; SLSH at 2500 per USD and whole numbers; EUR has no rate.
PaymentNoteEditorOptions options(const QString &available = QStringLiteral("100"))
{
    PaymentNoteEditorOptions o;
    o.accountCurrency = [](const QVariant &a) { return a.toMap().value("currency").toString(); };
    // Returns the id as a QVariant, so an account without one yields an invalid value rather than
    // 0.
    o.accountId = [](const QVariant &a) { return a.toMap().value("id"); };
    // An invalid account is the "nothing chosen" state and gets the placeholder text.
    o.accountLabel = [](const QVariant &a) {
        return a.isValid() ? a.toMap().value("name").toString() : QStringLiteral("Select account");
    };
    // Text for amounts the dialog writes into a row itself: 30 USD becomes "30.00", 50000 SLSH
    // becomes "50000". Typed text is expected to stay as typed, so "50" in a USD row is not
    // "50.00".
    o.amountInputText = [](const Decimal &v, const QString &c) {
        return v.fixed(c == QStringLiteral("SLSH") ? 0 : 2);
    };
    o.baseCurrency = QStringLiteral("USD");
    o.availableBase = dec(available);
    // Codes are matched in upper case only, while the fallback account below says "usd". Tests
    // that rely on that account, such as fullPaid, therefore also need the dialog to pass
    // upper-case codes to these callbacks.
    const auto rate = [](const QString &c) -> std::optional<Decimal> {
        if (c == QStringLiteral("USD")) return Decimal::fromInt(1);
        if (c == QStringLiteral("SLSH")) return Decimal::fromInt(2500);
        return std::nullopt;
    };
    // The rate is units per USD, so base to native multiplies: 10 USD gives 25000 SLSH. The lambda
    // captures rate by copy because it outlives this function.
    o.baseToNative = [rate](const Decimal &v, const QString &c) -> std::optional<Decimal> {
        if (auto r = rate(c)) return Decimal::convert(v, *r, Decimal::RateDirection::Multiply);
        return std::nullopt;
    };
    // The inverse divides: 250000 SLSH gives 100 USD. An empty optional means that no rate is
    // known, which is different from a value of zero.
    o.nativeToBase = [rate](const Decimal &v, const QString &c) -> std::optional<Decimal> {
        if (auto r = rate(c)) return Decimal::convert(v, *r, Decimal::RateDirection::Divide);
        return std::nullopt;
    };
    // Completes at once and loads nothing, since the rates above are fixed. Tests that care about
    // loading replace it with a recorder.
    o.ensureFxRate = [](QString) -> QCoro::Task<> { co_return; };
    o.fallbackAccount = account(1, "usd");
    // The currency is ignored and a dollar sign is always written, so the expected summary texts
    // are in the base currency.
    o.moneyText = [](const Decimal &v, const QString &) {
        return QStringLiteral("$") + v.fixed(2);
    };
    o.zeroDecimalCurrency = [](const QString &c) { return c == QStringLiteral("SLSH"); };
    return o;
}

// Reads the toast's "message" property. With no active toast it returns an empty string, so a
// comparison with a warning fails instead of crashing.
QString toastMessage()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

QString labelText(const QWidget *root, const QString &name)
{
    return widgetText(findByName<QWidget>(root, name));
}

} // namespace

// Each test changes a fresh copy of options() before opening the dialog, then acts through the
// dialog's own methods, such as editAmount() and finish(), rather than through key events.
class TestPaymentNoteEditorDialog : public mirvanto::test::TestCase
{
    Q_OBJECT

    QPointer<QWidget> m_window;
    // A QPointer becomes null when its dialog is destroyed, so deleting it in tearDown() is
    // harmless if the dialog has already gone.
    QPointer<PaymentNoteEditorDialog> m_dialog;

    // Takes the options by value, so a test can open a second dialog from the same unchanged set.
    // m_dialog then follows the newest dialog, which is why rowsAndAccounts checks that the first
    // one is hidden before opening another.
    PaymentNoteEditorDialog *open(PaymentNoteEditorOptions o)
    {
        m_dialog = new PaymentNoteEditorDialog(m_window, std::move(o));
        m_dialog->show();
        return m_dialog;
    }

protected:
    void setUp() override
    {
        m_window = new QWidget;
        m_window->resize(900, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void tearDown() override
    {
        delete m_dialog;
        delete m_window;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the fonts are in place before any text is
    // laid out or measured.
    void initTestCase() { AppTextStyles::ensureFontsLoaded(); }

    // Rows against an available 100.00: within 0.05 counts as exact; the limit colours the
    // summary and blocks both buttons; no limit only reports the excess.
    void summaryAndLimit_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<QString>("paying");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("remaining");
        // Expected highlight of the remaining amount. The summary's own alert follows it except
        // for EUR, where the missing rate highlights the amount but leaves the summary plain.
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QString>("warning"); // on finishing; empty: accepted
        // 100.04 is 0.04 over, inside the tolerance, so the rest shows as $0.00 and not as a
        // negative amount.
        QTest::newRow("just above") << "100.04"
                                    << "USD" << true << "$100.04"
                                    << "Remaining"
                                    << "$0.00" << false << "";
        // 0.06 over is past the tolerance: the caption changes and finishing is refused.
        QTest::newRow("over the limit")
            << "100.06"
            << "USD" << true << "$100.06"
            << "Overpaid"
            << "Over by $0.06" << true << "Payment note cannot exceed the invoice balance.";
        QTest::newRow("over, no limit") << "100.06"
                                        << "USD" << false << "$100.06"
                                        << "Overpaid"
                                        << "Over by $0.06" << false << "";
        QTest::newRow("part paid") << "40"
                                   << "USD" << true << "$40.00"
                                   << "Remaining"
                                   << "$60.00" << false << "";
        // Without a rate the amount has no base value, so the paid total is a dash and the rest
        // cannot be worked out.
        QTest::newRow("no rate") << "10"
                                 << "EUR" << true << "-"
                                 << "Remaining"
                                 << "FX required" << true
                                 << "FX rate is required for the selected account currency.";
    }
    void summaryAndLimit()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(bool, limit);
        QFETCH(QString, paying);
        QFETCH(QString, caption);
        QFETCH(QString, remaining);
        QFETCH(bool, alert);
        QFETCH(QString, warning);
        auto o = options();
        o.limitToAvailable = limit;
        // No initial entries are set, so the dialog starts with one row, and that row takes the
        // fallback account.
        o.fallbackAccount = account(1, currency);
        auto *d = open(o);
        d->editAmount(0, amount);
        QCOMPARE(labelText(d, "paymentNotePaying"), paying);
        QCOMPARE(labelText(d, "paymentNoteRemainingCaption"), caption);
        QCOMPARE(labelText(d, "paymentNoteRemaining"), remaining);
        QCOMPARE(findByName<QWidget>(d, "paymentNoteSummary")->property("alert").toBool(),
                 alert && currency != "EUR");
        QCOMPARE(findByName<QWidget>(d, "paymentNoteRemaining")->property("highlight").toBool(),
                 alert);
        d->finish(PaymentNoteEditorAction::primary);
        if (warning.isEmpty()) {
            QVERIFY(d->result());
            QCOMPARE(d->result()->entries.size(), 1);
            // The entry keeps the typed amount: 100.04 comes back as 100.04, not cut to the
            // balance of 100.
            QCOMPARE(d->result()->entries[0].amount, dec(amount));
        } else {
            // A refused finish leaves no result and keeps the dialog open, so the user can correct
            // the rows.
            QVERIFY(!d->result());
            QCOMPARE(toastMessage(), warning);
            QVERIFY(d->isVisible());
        }
    }

    // With neither the limit nor full-paid a missing rate does not block: the typed amount is
    // returned unconverted, its currency upper case.
    void missingRateWithoutChecksFinishes()
    {
        auto o = options();
        o.limitToAvailable = false;
        o.showFullPaid = false;
        o.fallbackAccount = account(4, "eur");
        auto *d = open(o);
        // The grouping comma is accepted in typed text and is gone from the resulting amount,
        // 1250.5.
        d->editAmount(0, "1,250.5");
        d->finish(PaymentNoteEditorAction::primary);
        QVERIFY(d->result());
        QCOMPARE(d->result()->entries[0].currency, QStringLiteral("EUR"));
        QCOMPARE(d->result()->entries[0].amount, dec("1250.5"));
        QCOMPARE(d->result()->fullPaid, false);
    }

    // Rows without an amount are skipped whatever their account; a paid row needs a usable one.
    void rowsAndAccounts()
    {
        auto o = options();
        // With an invalid fallback, the second row below has no account to fall back on.
        o.fallbackAccount = QVariant();
        o.initialEntries = {
            PaymentNoteDraftEntry{account(2, "USD"), QString(), Decimal::fromInt(30)},
            PaymentNoteDraftEntry{QVariant(), QString(), Decimal::fromInt(0)}};
        o.initialReference = "  RC-77 ";
        auto *d = open(o);
        QCOMPARE(d->amountText(0), QStringLiteral("30.00"));
        // Removal is possible while there are two rows; after clear() the single row left has it
        // disabled.
        QVERIFY(findByName<QWidget>(d, "paymentNoteRemove_0")->isEnabled());
        d->finish(PaymentNoteEditorAction::primary);
        QVERIFY(d->result());
        QCOMPARE(d->result()->entries.size(), 1);
        // Spaces around the reference are trimmed in the result.
        QCOMPARE(d->result()->reference, QStringLiteral("RC-77"));
        QVERIFY(!m_dialog->isVisible());

        auto *again = open(o);
        // The same account-less row that was skipped at zero now holds 5, so it counts as a
        // payment and blocks finishing.
        again->editAmount(1, "5");
        again->finish(PaymentNoteEditorAction::primary);
        QVERIFY(!again->result());
        QCOMPARE(toastMessage(), QStringLiteral("Select an account for each payment."));

        // Clearing leaves one empty row rather than none.
        again->clear();
        QCOMPARE(again->rowCount(), 1);
        QCOMPARE(again->amountText(0), QString());
        QVERIFY(!findByName<QWidget>(again, "paymentNoteRemove_0")->isEnabled());
        // The secondary action goes through the same checks as the primary one.
        again->finish(PaymentNoteEditorAction::secondary);
        QCOMPARE(toastMessage(), QStringLiteral("Enter at least one payment amount."));
    }

    void fullPaid()
    {
        auto o = options("120");
        auto *d = open(o);
        // Two empty rows: full-paid puts the whole 120 into the last one and leaves the first
        // alone.
        d->addRow();
        d->setFullPaid(true);
        QCOMPARE(d->amountText(1), QStringLiteral("120.00"));
        // Typing in the first row refills the last with the rest.
        d->editAmount(0, "20");
        QCOMPARE(d->amountText(1), QStringLiteral("100.00"));
        QVERIFY(d->fullPaid());
        // Typing in the last row is the user's own amount: full-paid goes off.
        d->editAmount(1, "50");
        QVERIFY(!d->fullPaid());
        QVERIFY(!findByName<QCheckBox>(d, "paymentNoteFullPaid")->isChecked());
        QCOMPARE(d->amountText(1), QStringLiteral("50"));
        // Switching it on again overwrites the user's 50 with the rest, 120 - 20 = 100. Switching
        // it off empties that row instead of bringing the 50 back.
        d->setFullPaid(true);
        QCOMPARE(d->amountText(1), QStringLiteral("100.00"));
        d->setFullPaid(false);
        QCOMPARE(d->amountText(1), QString());
        // Removing a row refills the last one.
        d->setFullPaid(true);
        // Row 0 held 20 but is now the last row, so it takes the full 120.
        d->removeRow(1);
        QCOMPARE(d->amountText(0), QStringLiteral("120.00"));

        // Nothing available: amounts stay, the flag is still reported.
        auto zeroOptions = options("0");
        // The limit has to be off here, because 5 against a balance of 0 would otherwise be
        // refused as too much.
        zeroOptions.limitToAvailable = false;
        auto *zero = open(zeroOptions);
        zero->editAmount(0, "5");
        zero->setFullPaid(true);
        QCOMPARE(zero->amountText(0), QStringLiteral("5"));
        zero->finish(PaymentNoteEditorAction::primary);
        QVERIFY(zero->result());
        QVERIFY(zero->result()->fullPaid);
    }

    // Every sum and rest is exact: the rest "Full paid" fills is
    // the exact remainder rounded once to the currency's decimals, and the result carries the
    // amounts as the rows hold them.
    void exactAmounts_data()
    {
        QTest::addColumn<QString>("available");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("rate"); // units of the currency per base unit
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("total");
        // The rest is 0.3 - 0.1, written with two decimals as "0.20".
        QTest::newRow("0.1 + 0.2") << "0.3"
                                   << "USD"
                                   << "1" << QStringList{"0.1"} << "0.20"
                                   << "0.3";
        // An empty rest means that full-paid is not used; the typed rows alone must add up to the
        // balance.
        QTest::newRow("rows of 0.1 and 0.2 are exactly the balance")
            << "0.3"
            << "USD"
            << "1" << QStringList{"0.1", "0.2"} << ""
            << "0.3";
        QTest::newRow("three decimals") << "10.005"
                                        << "KWD"
                                        << "1" << QStringList{"3.333"} << "6.672"
                                        << "10.005";
        // 1.13 x 2.5 = 2.825, which rounds to 2.83. Converted back, 2.83 / 2.5 = 1.132, so the
        // total differs from the balance by 0.002, yet the summary must still report a rest of
        // zero.
        QTest::newRow("half away from zero") << "1.13"
                                             << "EUR"
                                             << "2.5" << QStringList{} << "2.83"
                                             << "1.132";
        // Thirteen digits before the point must not cost the tenths: the rest ends in .20.
        QTest::newRow("10^12") << "1000000000000.3"
                               << "USD"
                               << "1" << QStringList{"0.1"} << "1000000000000.20"
                               << "1000000000000.3";
    }
    void exactAmounts()
    {
        QFETCH(QString, available);
        QFETCH(QString, currency);
        QFETCH(QString, rate);
        QFETCH(QStringList, typed);
        QFETCH(QString, rest);
        QFETCH(QString, total);
        auto o = options();
        const Decimal r = *Decimal::parse(rate);
        const auto decimals = [](const QString &c) {
            return c == QStringLiteral("KWD") ? 3 : c == QStringLiteral("SLSH") ? 0 : 2;
        };
        // Every row reports the tested currency, whatever its account says, so the fallback
        // account needs no change.
        o.accountCurrency = [currency](const QVariant &) { return currency; };
        o.availableBase = *Decimal::parse(available);
        o.currencyDecimals = decimals;
        o.amountInputText = [decimals](const Decimal &v, const QString &c) {
            return v.fixed(decimals(c));
        };
        // These conversions ignore the currency code and use the row's rate, so EUR and KWD have a
        // rate here although options() gives them none.
        o.baseToNative = [r](const Decimal &v, const QString &) -> std::optional<Decimal> {
            return Decimal::convert(v, r, Decimal::RateDirection::Multiply);
        };
        o.nativeToBase = [r](const Decimal &v, const QString &) -> std::optional<Decimal> {
            return Decimal::convert(v, r, Decimal::RateDirection::Divide);
        };
        o.limitToAvailable = false;
        auto *d = open(o);
        for (int i = 0; i < typed.size(); ++i) {
            // The dialog already opens with one row, so a new one is added from the second amount
            // on.
            if (i > 0) d->addRow();
            d->editAmount(i, typed.at(i));
        }
        if (!rest.isEmpty()) {
            // The rest needs a row of its own after typed amounts. With nothing typed, as in the
            // rounding case, the row already there is filled.
            if (!typed.isEmpty()) d->addRow();
            d->setFullPaid(true);
            QCOMPARE(d->amountText(d->rowCount() - 1), rest);
        }
        d->finish(PaymentNoteEditorAction::primary);
        QVERIFY(d->result());
        const auto result = d->result();
        // Adds up the result's entries in base currency, independently of the dialog's own total.
        Decimal sum;
        for (const PaymentNoteDraftEntry &e : result->entries)
            sum += Decimal::convert(e.amount, r, Decimal::RateDirection::Divide);
        // Both sides are rounded to three places before their texts are compared, so digits beyond
        // that from a division do not matter.
        QCOMPARE(sum.rounded(3).toText(), Decimal::parse(total)->rounded(3).toText());
        if (!rest.isEmpty()) QCOMPARE(d->result()->entries.last().amount, *Decimal::parse(rest));
        // Nothing is left over once the rest is filled.
        if (!rest.isEmpty()) QVERIFY(d->summary().remaining.isZero());
    }

    // In a currency without decimals, other characters are dropped while typing: "12a3" leaves
    // "123", and text with no digits leaves an empty row.
    void wholeCurrencyKeepsDigits()
    {
        auto o = options();
        o.fallbackAccount = account(3, "SLSH");
        auto *d = open(o);
        d->editAmount(0, "12a3");
        QCOMPARE(d->amountText(0), QStringLiteral("123"));
        d->editAmount(0, "abc");
        QCOMPARE(d->amountText(0), QString());
    }

    // A new account keeps the amount's base value; without a rate the amount is emptied.
    void changingAccountConverts_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("expected");
        // 10.00 USD x 2500 = 25000, written without decimals.
        QTest::newRow("rate 2500") << "SLSH"
                                   << "25000";
        QTest::newRow("no rate") << "EUR"
                                 << "";
    }
    void changingAccountConverts()
    {
        QFETCH(QString, currency);
        QFETCH(QString, expected);
        auto o = options();
        QStringList loaded;
        o.ensureFxRate = [&loaded](QString c) -> QCoro::Task<> {
            loaded << c;
            // The code is recorded before the throw, so a failed load still shows up in the list.
            // The exception travels inside the task, and pickAccount() must finish despite it.
            if (c == QStringLiteral("EUR")) throw std::runtime_error("no rate");
            co_return;
        };
        o.chooseAccount = [currency]() -> QCoro::Task<QVariant> { co_return account(9, currency); };
        auto *d = open(o);
        d->editAmount(0, "10.00");
        waitForTask(d->pickAccount(0));
        QCOMPARE(d->amountText(0), expected);
        // The chosen account is kept even when its rate could not be loaded; only the amount is
        // lost.
        QCOMPARE(d->rowAccount(0).toMap().value("id").toInt(), 9);
        // One load, for the new currency. It also shows that opening the dialog directly, as
        // open() does, loads no rates.
        QCOMPARE(loaded, QStringList{currency});
    }

    // Rates of the starting currencies load first, each once and failures ignored; closing
    // without finishing gives none.
    void showLoadsRatesAndAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answered");
        QTest::newRow("primary") << "paymentNotePrimary" << true;
        QTest::newRow("cancel") << "paymentNoteCancel" << false;
        QTest::newRow("close") << "paymentNoteClose" << false;
    }
    void showLoadsRatesAndAnswers()
    {
        QFETCH(QString, button);
        QFETCH(bool, answered);
        auto o = options();
        // "slsh" and "SLSH" are one currency and must cause one load. 50000 SLSH is 20 USD, well
        // inside the balance of 100, so the primary button is accepted.
        o.initialEntries = {
            PaymentNoteDraftEntry{account(3, "slsh"), QString(), Decimal::fromInt(50000)},
            PaymentNoteDraftEntry{account(4, "EUR"), QString(), Decimal::fromInt(0)},
            PaymentNoteDraftEntry{account(5, "SLSH"), QString(), Decimal::fromInt(0)}};
        o.showFullPaid = false;
        QStringList loaded;
        o.ensureFxRate = [&loaded](QString c) -> QCoro::Task<> {
            loaded << c;
            // The first load fails, and the later ones must still run.
            if (c == QStringLiteral("SLSH")) throw std::runtime_error("offline");
            co_return;
        };
        QString firstAmount;
        // Installed before the dialog is requested, because the call below waits until someone
        // answers. The row text is read before the click, as the click ends the dialog.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *d = static_cast<PaymentNoteEditorDialog *>(dialog);
            firstAmount = d->amountText(0);
            click(findByName<QWidget>(dialog, button));
        });
        const auto result = waitForTask(showPaymentNoteEditorDialog(m_window, o));
        // Order counts: the rows' currencies as they appear, then USD, which is both the base and
        // the fallback account's currency.
        QCOMPARE(loaded, (QStringList{"SLSH", "EUR", "USD"}));
        QCOMPARE(firstAmount, QStringLiteral("50000"));
        QCOMPARE(result.has_value(), answered);
        if (answered) {
            // The two zero rows are left out of the answer.
            QCOMPARE(result->entries.size(), 1);
            QCOMPARE(result->entries[0].currency, QStringLiteral("SLSH"));
            QCOMPARE(result->action, PaymentNoteEditorAction::primary);
        }
    }

    // The card hugs its content at the narrow and the wide size, also after rows come and go;
    // content taller than the window scrolls inside a card of the window's height.
    void cardHugsContent_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("wide") << QSize(900, 700) << 2 << false;
        QTest::newRow("narrow") << QSize(400, 900) << 2 << false;
        QTest::newRow("narrow, taller than the window") << QSize(400, 560) << 4 << true;
    }
    void cardHugsContent()
    {
        QFETCH(QSize, window);
        QFETCH(int, rows);
        QFETCH(bool, scrolls);
        // The window gets its size before the dialog opens, so the dialog is laid out for that
        // width from the start.
        m_window->resize(window);
        auto o = options("245.5");
        o.secondaryLabel = QStringLiteral("Save & Approve");
        for (int i = 0; i < rows; ++i)
            o.initialEntries.append(
                PaymentNoteDraftEntry{account(2 + i, "USD", QStringLiteral("Till %1").arg(i)),
                                      QString(), Decimal::fromInt(10)});
        auto *d = open(o);
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QWidget *card = d->card();
        auto *scroll = card->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The space between the buttons and the card's bottom edge.
        const auto gapBelowButtons = [d, card] {
            QWidget *primary = findByName<QWidget>(d, "paymentNotePrimary");
            return card->height() - primary->mapTo(card, QPoint(0, primary->height())).y();
        };
        const int margin = 16;
        if (scrolls) {
            // Layout settles over several events, so sizes are polled with the QTRY macros rather
            // than read once.
            QTRY_COMPARE(d->height(), d->maximumHeight());
            QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
            const QRect onScreen(card->mapToGlobal(QPoint()), card->size());
            QVERIFY(QRect(m_window->mapToGlobal(QPoint()), m_window->size()).contains(onScreen));
            // The buttons scroll with the content: out of sight at first, and at the usual margin
            // once scrolled to the end.
            QVERIFY(gapBelowButtons() < 0);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTRY_VERIFY(qAbs(gapBelowButtons() - margin) <= 2);
            QVERIFY(!saveScreenshot(d, "payment_note_editor_dialog_narrow_scrolling").isEmpty());
            // The steps below assume a card that can still grow, so the scrolling row ends here.
            return;
        }
        QTRY_VERIFY2(qAbs(gapBelowButtons() - margin) <= 2,
                     qPrintable(QStringLiteral("%1 px below the buttons").arg(gapBelowButtons())));
        // A maximum of 0 means there is nothing to scroll.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(!saveScreenshot(d, QStringLiteral("payment_note_editor_dialog_%1")
                                       .arg(QString::fromLatin1(QTest::currentDataTag())))
                     .isEmpty());
        // Height with two rows, the reference for both changes: three rows must be over 30 px
        // taller, and one row, after the two removals, over 30 px shorter.
        const int before = card->height();
        d->addRow();
        QTRY_VERIFY(card->height() > before + 30);
        QTRY_VERIFY(qAbs(gapBelowButtons() - margin) <= 2);
        d->removeRow(0);
        d->removeRow(0);
        QTRY_VERIFY(card->height() < before - 30);
        QTRY_VERIFY2(qAbs(gapBelowButtons() - margin) <= 2,
                     qPrintable(QStringLiteral("%1 px below the buttons").arg(gapBelowButtons())));
    }

    // Opened in light with rows over the limit, the dialog follows a switch to dark and back.
    void followsThemeSwitch()
    {
        auto o = options("100");
        // 100 USD plus 250000 SLSH, worth another 100, makes 200 against 100 available, so the
        // warning colours are showing when the theme switches.
        o.initialEntries = {
            PaymentNoteDraftEntry{account(2, "USD", "Main till"), QString(), Decimal::fromInt(100)},
            PaymentNoteDraftEntry{account(3, "SLSH", "Mobile money"), QString(),
                                  Decimal::fromInt(250000)}};
        auto *d = open(o);
        QVERIFY(QTest::qWaitForWindowExposed(d));
        checkFollowsTheme(d, QStringLiteral("payment_note_editor_dialog"));
    }

    // Renders a typical filled dialog: 100 + 100 of 245.50 is paid, which leaves 45.50. Apart from
    // the picture being saved, nothing is checked.
    void screenshot()
    {
        auto o = options("245.5");
        o.title = QStringLiteral("Payment Note");
        o.secondaryLabel = QStringLiteral("Save & Approve");
        o.initialEntries = {
            PaymentNoteDraftEntry{account(2, "USD", "Main till"), QString(), Decimal::fromInt(100)},
            PaymentNoteDraftEntry{account(3, "SLSH", "Mobile money"), QString(),
                                  Decimal::fromInt(250000)}};
        o.initialReference = QStringLiteral("RC-2291");
        auto *d = open(o);
        // Typing replaces the formatted "100.00" with plain "100", as a user would leave it.
        d->editAmount(0, "100");
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(d, QStringLiteral("payment_note_editor_dialog")).isEmpty());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
MIRVANTO_TEST_MAIN(TestPaymentNoteEditorDialog)
#include "tst_payment_note_editor_dialog.moc"
