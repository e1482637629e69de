// The shared dialogs, each opened over a window of 420, 800 and 1400 px in light and in dark:
// none runs past its card or its window, cuts a text, or lays one control over another.

#include "core/theme/app_text_styles.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_choice_dialog.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_list_row_button.h"
#include "shared/ui/tillora_loading_dialog.h"
#include "shared/ui/tillora_popup_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_theme_button.h"
#include "shared/ui/tillora_till_keys_sheet.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/widgets/document_editor/document_details_sheet.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_notes_panel.h"
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_account_entries.h"
#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_calendar_parts.h"
#include "shared/widgets/tillora_currency_picker.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_time_picker.h"
#include "shared/widgets/tillora_user_profile_button.h"
#include "shared/widgets/tillora_year_calendar.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The height of the test windows, passed on to the fit checks and used to place the profile button
// near the foot.
constexpr int kHeight = 800;

// The names drive the rows of dialogFits and dialogRefits. Each one needs a branch in
// openDialog(), which fails the test for a name it does not know.
const QStringList &dialogNames()
{
    static const QStringList names{"confirm",       "choice",   "loading",    "titled",
                                   "time",          "date",     "date_range", "currency",
                                   "currency_none", "account",  "logout",     "payment_note",
                                   "details_sheet", "till_keys"};
    return names;
}

// Builds an account as the map that the callbacks in paymentNoteOptions() read, so the three keys
// must match theirs.
QVariant account(int id, const QString &currency, const QString &name)
{
    return QVariantMap{{"id", id}, {"name", name}, {"currency", currency}};
}

// Base USD; SLSH at 2500 a dollar, in whole shillings.
PaymentNoteEditorOptions paymentNoteOptions()
{
    // Gives the units of a currency for one dollar. An unknown currency has no rate, and both
    // conversions below then give no amount either, rather than a wrong one.
    const auto rate = [](const QString &c) -> std::optional<Decimal> {
        if (c == QStringLiteral("USD")) return Decimal::fromInt(1);
        if (c == QStringLiteral("SLSH")) return Decimal::fromInt(2500);
        return std::nullopt;
    };
    PaymentNoteEditorOptions o;
    // The editor sees an account as a plain QVariant and reads it through these callbacks. An
    // invalid one, for a row with no account chosen, gets the label "Select account".
    o.accountCurrency = [](const QVariant &a) { return a.toMap().value("currency").toString(); };
    o.accountId = [](const QVariant &a) { return a.toMap().value("id"); };
    o.accountLabel = [](const QVariant &a) {
        return a.isValid() ? a.toMap().value("name").toString() : QStringLiteral("Select account");
    };
    // Shillings are written without decimals and other currencies with two, so 1250000 stays
    // 1250000 while 750.4 becomes 750.40.
    o.amountInputText = [](const Decimal &v, const QString &c) {
        return v.fixed(c == QStringLiteral("SLSH") ? 0 : 2);
    };
    o.baseCurrency = QStringLiteral("USD");
    // The two entries below use up exactly this amount: 750.40 USD, and 1,250,000 SLSH at 2500 a
    // dollar, which is 500.00 USD. Change one of the figures and the dialog no longer shows a
    // fully paid note.
    o.availableBase = *Decimal::parse(QStringLiteral("1250.40"), Decimal::Commas::Strip);
    // `rate` is captured by value because the options are returned and used after this function
    // has ended. 500 USD times 2500 gives 1,250,000 SLSH.
    o.baseToNative = [rate](const Decimal &v, const QString &c) -> std::optional<Decimal> {
        if (auto r = rate(c)) return Decimal::convert(v, *r, Decimal::RateDirection::Multiply);
        return std::nullopt;
    };
    // The way back divides by the same rate: 1,250,000 SLSH over 2500 gives 500 USD.
    o.nativeToBase = [rate](const Decimal &v, const QString &c) -> std::optional<Decimal> {
        if (auto r = rate(c)) return Decimal::convert(v, *r, Decimal::RateDirection::Divide);
        return std::nullopt;
    };
    // Finishes at once, as the rates are fixed here and there is nothing to fetch.
    o.ensureFxRate = [](QString) -> QCoro::Task<> { co_return; };
    o.fallbackAccount = account(1, "USD", "Main cash drawer");
    o.moneyText = [](const Decimal &v, const QString &c) { return v.fixed(2) + u' ' + c; };
    o.zeroDecimalCurrency = [](const QString &c) { return c == QStringLiteral("SLSH"); };
    o.accountSubtitle = [](const QVariant &a) -> std::optional<QString> {
        return QStringLiteral("Balance 48,250.00 ") + a.toMap().value("currency").toString();
    };
    o.secondaryLabel = QStringLiteral("Save draft");
    o.initialReference = QStringLiteral("EVC 2291-0045");
    // Two entries in different currencies, the second with a long account name and a seven-digit
    // amount, so the rows are tested with wide contents. openDialog() checks that two rows came
    // out of them.
    o.initialEntries = {
        {account(1, "USD", "Main cash drawer"), "USD",
         *Decimal::parse(QStringLiteral("750.40"), Decimal::Commas::Strip)},
        {account(2, "SLSH", "Harbour Bank shilling account"), "SLSH",
         *Decimal::parse(QStringLiteral("1250000"), Decimal::Commas::Strip)},
    };
    return o;
}

// The sections an invoice's details sheet shows: the customer, the totals and the notes.
QList<TilloraDocumentSideSection> detailSections(QTextDocument *notes)
{
    // The names, the address and the document number are long so that a narrow sheet has to wrap
    // or shorten them.
    TilloraDocumentPartySummaryPanel::Fields party;
    party.name = QStringLiteral("Hodan General Trading and Logistics Company");
    party.contactLine = QStringLiteral("accounts.payable@hodan-trading.example");
    party.secondContactLine = QStringLiteral("+252 61 555 0101");
    party.infoLines = {QStringLiteral("Main warehouse, Berbera road")};
    party.documentLabel = QStringLiteral("Invoice");
    party.documentNumber = QStringLiteral("INV-2026-000042");
    party.onEdit = [] {};
    // The three figures agree: 12,311.50 less 1,015.44 leaves 11,296.06.
    TilloraDocumentDetail subtotal;
    subtotal.label = QStringLiteral("Subtotal");
    subtotal.value = QStringLiteral("12,311.50 USD");
    TilloraDocumentDetail discount;
    discount.label = QStringLiteral("Discount");
    discount.value = QStringLiteral("-1,015.44 USD");
    TilloraDocumentDetail balance;
    balance.label = QStringLiteral("Balance due");
    balance.value = QStringLiteral("11,296.06 USD");
    balance.emphasized = true;
    // The panels are new on each call and made without a parent, so a list belongs to one sheet
    // and must not be used for a second one. The notes document is only pointed to and has to
    // outlive its panel.
    return {
        {QString(), QString(), new TilloraDocumentPartySummaryPanel(party)},
        {QStringLiteral("Totals"), QStringLiteral("payments"),
         new TilloraDocumentDetailsList({subtotal, discount, balance})},
        {QStringLiteral("Notes"), QStringLiteral("notes"),
         new TilloraDocumentNotesPanel(notes, true,
                                       QStringLiteral("Add notes for this invoice..."))},
    };
}

} // namespace

// Opens the shared dialogs over a window of a given width and measures them while they show. A
// test calls openWindow() first and then openDialog() with a check. openDialog() picks one of two
// helpers: checkAwaited() for dialogs that come from a function returning a task, and checkShown()
// for dialogs built as objects.
class TestSharedDialogsFit : public mirvanto::test::TestCase
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // A member, so that it outlives the details sheets, which are locals of openDialog() and point
    // to it.
    QTextDocument m_notes{QStringLiteral("Deliver to the back gate before noon.")};

    using Check = std::function<void(TilloraDialogShell *dialog)>;

    // Runs `check` on the dialog `open` awaits while it shows, then closes it.
    template <typename Open> void checkAwaited(const Check &check, Open open)
    {
        // Stays false when `open` finishes without showing a dialog; the test would otherwise pass
        // with nothing checked.
        bool checked = false;
        // The responder has to be in place before `open` runs, because the dialog is answered
        // while waitForTask() is still waiting for the task.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            checked = true;
            // The cast gives null for a dialog that is no TilloraDialogShell, so `check` relies on
            // the shared dialogs being built on that class.
            check(qobject_cast<TilloraDialogShell *>(dialog));
            // Rejecting ends the task that waitForTask() waits for. It also runs when `check`
            // returned early after a failure, since such a return leaves only the check itself.
            dialog->reject();
        });
        waitForTask(open());
        QVERIFY(checked);
    }

    // Shows the dialog without blocking. The caller owns it, and here it is a local of
    // openDialog(), so it goes away when its branch ends.
    void checkShown(TilloraDialogShell *dialog, const Check &check)
    {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        check(dialog);
    }

    // A window of `width`, for a dialog to open over.
    void openWindow(int width)
    {
        // Assigning the new window deletes the one before it together with its children.
        // dialogRefits() relies on this when it opens one window after another, so no pointer into
        // the old window may be kept.
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, kHeight);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Opens the shared dialog `dialog` over the window and runs `check` on it while it shows.
    void openDialog(const QString &dialog, const Check &check);

protected:
    void setUp() override
    {
        // Fixes today, so that the calendars look the same whenever the test runs. The date
        // dialogs in openDialog() use dates around this day.
        TilloraCalendar::setTodayForTests(QDate(2025, 3, 12));
        // The route is static and shared by the whole program, which is why tearDown() sets it
        // back to an empty one.
        TilloraProfileHooks::setSettingsRoute(
            [] { return std::optional<QString>(QStringLiteral("/admin/settings/business")); });
    }
    void tearDown() override
    {
        // Deletes the window and whatever still hangs on it, such as the profile buttons that the
        // tests leave to their parent.
        m_window.reset();
        TilloraProfileHooks::setSettingsRoute({});
    }

private Q_SLOTS:
    // The fonts must be loaded before the first text is measured, or the widths would be those of
    // a fallback font.
    void initTestCase() { AppTextStyles::ensureFontsLoaded(); }

    void dialogFits_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Fourteen dialogs, three widths and two appearances make 84 rows, with names such as
        // "confirm 420 dark".
        for (const QString &dialog : dialogNames())
            for (const int width : fitWidths())
                for (const bool dark : {false, true})
                    QTest::addRow("%s %d %s", qPrintable(dialog), width, dark ? "dark" : "light")
                        << dialog << width << dark;
    }
    void dialogFits()
    {
        QFETCH(QString, dialog);
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Comes before openWindow(), so that the window and the dialog are built in the appearance
        // under test.
        const InAppearance appearance(dark);
        openWindow(width);
        openDialog(dialog, [&](TilloraDialogShell *shown) {
            checkFits(shown, QStringLiteral("fit_shared_") + dialog, width, kHeight, dark);
        });
    }

    // Opened over a wide window, each dialog follows the window narrowed to 420 px and widened
    // again: at each width it fits, and its card takes the size it has when opened at that width.
    void dialogRefits_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("dark");
        for (const QString &dialog : dialogNames())
            for (const bool dark : {false, true})
                QTest::addRow("%s %s", qPrintable(dialog), dark ? "dark" : "light")
                    << dialog << dark;
    }
    // Works in two rounds. The first opens the dialog afresh at each width and notes the size of
    // its card; the second opens it once over the widest window and takes that one dialog through
    // the same widths. A card that keeps a size from an earlier width differs from the noted one.
    void dialogRefits()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QMap<int, QSize> opened;
        for (const int width : fitWidths()) {
            openWindow(width);
            openDialog(dialog, [&](TilloraDialogShell *shown) {
                // Only the size of a dialog that fits is noted, so a missing entry means that the
                // check at this width did not succeed.
                if (checkFits(shown, QStringLiteral("fit_shared_") + dialog, width, kHeight, dark))
                    opened.insert(width, shown->card()->size());
            });
            // The second round needs a size for each width, so the test ends here when one is
            // missing. The return inside the check above leaves only the lambda and could not do
            // this.
            if (!opened.contains(width)) return;
        }
        // The last width is the widest, while the loop below starts again at the first. The dialog
        // therefore makes its largest jump at once, from 1400 to 420 px, and then grows step by
        // step.
        openWindow(fitWidths().last());
        openDialog(dialog, [&](TilloraDialogShell *shown) {
            for (const int width : fitWidths()) {
                if (!checkFits(shown, QStringLiteral("fit_shared_refit_") + dialog, width, kHeight,
                               dark))
                    return;
                QCOMPARE(shown->card()->size(), opened.value(width));
            }
        });
    }

    // The date dialogs' header shows the whole choice in its box, beside the title where there
    // is room and under it where there is not, clear of the close button.
    void dateHeaderShowsTheChoice_data()
    {
        QTest::addColumn<QString>("title"); // empty: the one-date dialog
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        for (const int width : fitWidths()) {
            // The one-date dialog has a short choice and never stacks; the range dialogs have to
            // stack at 420 px only.
            QTest::addRow("date %d", width) << QString() << width << false;
            QTest::addRow("range %d", width) << "Date Range" << width << (width == 420);
            QTest::addRow("long title %d", width)
                << "Filter Accounting Periods" << width << (width == 420);
        }
    }
    void dateHeaderShowsTheChoice()
    {
        QFETCH(QString, title);
        QFETCH(int, width);
        QFETCH(bool, stacked);
        openWindow(width);
        // The pointer is to the common frame class, so the checks below are the same for both
        // kinds of dialog. It is a local and is destroyed before tearDown() deletes the window,
        // its parent.
        std::unique_ptr<TilloraDateDialogFrame> dialog;
        if (title.isEmpty())
            dialog = std::make_unique<TilloraDateDialog>(m_window.get(), QDate(2025, 9, 28),
                                                         QDate(2020, 1, 1), QDate(2030, 12, 31));
        else
            dialog = std::make_unique<TilloraDateRangeDialog>(
                m_window.get(), TilloraDateRange{QDate(2025, 9, 28), QDate(2025, 12, 28)},
                QDate(2020, 1, 1), QDate(2030, 12, 31), QList<TilloraDateRangePreset>{}, title);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        if (!checkFits(dialog.get(), QStringLiteral("fit_shared_date_header"), width, kHeight,
                       false))
            return;
        auto *header = findByName<TilloraDateDialogHeader>(dialog.get(), "dateDialogHeader");
        QVERIFY(header);
        const QRectF box = header->displayBox();
        const QRectF text = header->textRect();
        // Measures the choice in the font the header is expected to draw it in. If the header
        // takes another size or weight, this line has to follow, or the test measures a text that
        // nobody sees.
        const qreal needed =
            QFontMetricsF(tilloraFont(16, 500)).horizontalAdvance(header->displayText());
        QVERIFY2(needed <= text.width(), qPrintable(QStringLiteral("\"%1\" (%2 px) in %3 px")
                                                        .arg(header->displayText())
                                                        .arg(needed)
                                                        .arg(text.width())));
        QCOMPARE(header->isStackedAt(header->width()), stacked);
        QVERIFY(QRectF(header->rect()).contains(box));
        auto *close = findByName<QWidget>(header, "closeButton");
        // The geometry of the close button is relative to its parent and the box is in the
        // header's coordinates. The two can be compared only while the button is a direct child of
        // the header.
        QVERIFY(!box.intersects(QRectF(close->geometry())));
        // The title ends before the box beside it; over the box, it ends before the close button.
        const qreal titleEnd =
            18 + QFontMetricsF(tilloraFont(16, 600)).horizontalAdvance(header->title());
        // Beside each other the two must not meet across; stacked they may share the same columns,
        // so only the height counts there.
        if (!stacked)
            QVERIFY(titleEnd < box.left());
        else
            QVERIFY(box.top() >= close->geometry().bottom());
    }

    // The range dialog's year shows its weekday labels and its days apart from each other at
    // every width that shows a year, in the full 14 px where a month tile has the room.
    void yearDaysKeepApart_data()
    {
        // There is no row for 420 px, since the test needs the year calendar to be visible.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fullSize");
        QTest::newRow("800") << 800 << false;
        QTest::newRow("1400") << 1400 << true;
    }
    void yearDaysKeepApart()
    {
        QFETCH(int, width);
        QFETCH(bool, fullSize);
        openWindow(width);
        TilloraDateRangeDialog dialog(m_window.get(),
                                      TilloraDateRange{QDate(2025, 3, 3), QDate(2025, 3, 12)},
                                      QDate(2020, 1, 1), QDate(2030, 12, 31), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (!checkFits(&dialog, QStringLiteral("fit_shared_year"), width, kHeight, false)) return;
        // Checked for null as well as for being visible, because the lines below read the calendar
        // directly.
        TilloraYearCalendar *year = dialog.yearCalendar();
        QVERIFY(year && year->isVisible());
        // A day's column: the weekday header spans the seven of a month tile.
        const int column = year->dayRect(QDate(2025, 1, 1)).width();
        // fontFor() takes the width of a whole month tile, hence seven columns: a column of 30 px
        // asks for the font of a 210 px header.
        const QFont font = TilloraWeekdayHeader::fontFor(7 * column);
        // Each label must leave at least 4 px of its column free, so in a column of 30 px it may
        // be 26 px wide. Without that room two neighbouring labels would read as one word.
        for (const QString &label : TilloraCalendar::weekdayLabels())
            QVERIFY2(QFontMetricsF(font).horizontalAdvance(label) + 4 <= column,
                     qPrintable(QStringLiteral("%1 at %2 px in a column of %3")
                                    .arg(label)
                                    .arg(font.pixelSize())
                                    .arg(column)));
        // Compares two truths, so it works both ways: at 1400 px the font must be the full 14 px
        // one, and at 800 px it must be a different one.
        QCOMPARE(font == tilloraFont(14, 600), fullSize);
        const QFont days = TilloraDayGrid::fontFor(7 * column, 600);
        // The day "28" is measured in the heavy weight, 600, and has to leave 6 px free: in a
        // column of 30 px it may take 24 px.
        QVERIFY2(QFontMetricsF(days).horizontalAdvance(QStringLiteral("28")) + 6 <= column,
                 qPrintable(QStringLiteral("days at %1 px in a column of %2")
                                .arg(days.pixelSize())
                                .arg(column)));
        QCOMPARE(days == tilloraFont(14, 600), fullSize);
    }

    // The profile button's menu stays inside the window and shows its entries whole, from the
    // sidebar's foot and from a dashboard header's corner.
    // A title too long for two lines is cut at the end of the second, with an ellipsis; the
    // dialog keeps the whole title.
    void loadingTitleTwoLines()
    {
        openWindow(800);
        const QString title = QStringLiteral(
            "Uploading the stock count of the Harbour warehouse, the old market store and the "
            "airport kiosk, with every counted line of the three of them");
        TilloraLoadingDialog loading(m_window.get(), title, QStringLiteral("Sending lines."),
                                     QStringLiteral("cloud_upload"));
        loading.show();
        auto *label = loading.findChild<QLabel *>(QStringLiteral("loadingTitle"));
        QVERIFY(label);
        // The label gets its width from the layout, and the text can be cut to that width only
        // afterwards, so the checks wait for it instead of reading at once.
        QTRY_VERIFY(label->isVisible() && label->width() > 0);
        // The single character U+2026 and not three full stops, so the text must end with exactly
        // this one.
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        // The label's text holds the line break itself, so one newline means two lines.
        QCOMPARE(label->text().count(QLatin1Char('\n')), 1);
        // Guards against the label wrapping the cut text once more: with a line spacing of 20 px
        // the label has to stay below 60 px.
        QTRY_VERIFY2(label->height() < 3 * label->fontMetrics().lineSpacing(),
                     qPrintable(QString::number(label->height())));
        QCOMPARE(loading.title(), title);
    }

    void profileMenuFits_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Two places, three widths and two appearances make 12 rows.
        for (const bool compact : {false, true})
            for (const int width : fitWidths())
                for (const bool dark : {false, true})
                    QTest::addRow("%s %d %s", compact ? "header" : "sidebar", width,
                                  dark ? "dark" : "light")
                        << compact << width << dark;
    }
    void profileMenuFits()
    {
        QFETCH(bool, compact);
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        openWindow(width);
        // The window is the parent and frees the button, so nothing here deletes it.
        auto *profile = new TilloraUserProfileButton(compact, compact ? 36 : 44, m_window.get());
        // The header button keeps 12 px from the right edge: at 420 px it runs from 372 to 408.
        // The sidebar button starts at 800 - 76 = 724 and is 64 px high, so it ends 12 px above
        // the foot.
        if (compact)
            profile->setGeometry(width - 12 - 36, 12, 36, 36);
        else
            profile->setGeometry(12, kHeight - 76, 220, 64);
        profile->show();
        // A QPointer turns null if the panel is deleted while the test waits, where a plain
        // pointer would be left dangling.
        QPointer<TilloraPopupPanel> menu = profile->openMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QString name = QStringLiteral("fit_shared_profile_menu_%1_%2_%3")
                                 .arg(compact ? "header" : "sidebar")
                                 .arg(width)
                                 .arg(dark ? "dark" : "light");
        // The picture is saved before the checks, so it is there to look at when one of them
        // fails.
        saveScreenshot(menu, name);
        const QStringList problems = fitProblems(menu);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n  "))));
        // The card is what the user sees of the menu, so it is the card that is measured and not
        // the panel around it.
        QWidget *card = menu->card();
        // Both rectangles are put into screen coordinates, as the panel and the window need not
        // share an origin. A card that just touches the window's edge from inside still counts as
        // contained.
        const QRect onScreen(card->mapToGlobal(QPoint(0, 0)), card->size());
        const QRect window(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
        QVERIFY2(window.contains(onScreen),
                 qPrintable(QStringLiteral("menu card %1,%2 %3x%4 in the window %5,%6 %7x%8")
                                .arg(onScreen.x())
                                .arg(onScreen.y())
                                .arg(onScreen.width())
                                .arg(onScreen.height())
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())));
        menu->close();
    }
};

// One branch for each name in dialogNames(). The texts are long on purpose of the fit checks:
// names, amounts and explanations that fill their lines at 420 px.
void TestSharedDialogsFit::openDialog(const QString &dialog, const Check &check)
{
    // The lambdas below copy this plain pointer; m_window stays the owner and must not be replaced
    // while a dialog is open.
    QWidget *window = m_window.get();
    if (dialog == "till_keys") {
        checkAwaited(check, [window] { return showTilloraTillKeysSheet(window); });
    } else if (dialog == "confirm") {
        checkAwaited(check, [window] {
            return showTilloraConfirmDialog(
                window, QStringLiteral("Delete the supplier Bile Trading and Shipping?"),
                QStringLiteral("Its purchases, payments and returns stay in the reports, but "
                               "no new purchase can name it."),
                QStringLiteral("Delete supplier"), true);
        });
    } else if (dialog == "choice") {
        TilloraTitledDialog::Options o;
        o.title = QStringLiteral("Select Account");
        o.icon = QStringLiteral("account_balance_wallet");
        o.maxWidth = 460;
        o.closeButton = true;
        const QStringList rows{QStringLiteral("Main cash drawer\nBalance 1,250.40 USD"),
                               QStringLiteral("Harbour Bank\nBalance 4,800,000 SLSH"),
                               QStringLiteral("Mobile money\nBalance 310.00 USD")};
        // Builds one row of the list. The lambda keeps its own copy of the texts, and the click is
        // tied to `pick`, which reports the choice to the dialog.
        TilloraChoiceRow makeRow = [rows](int index, QWidget *list,
                                          const std::function<void()> &pick) {
            auto *row = new QPushButton(rows.at(index), list);
            styleTilloraListRow(row);
            QObject::connect(row, &QPushButton::clicked, row, pick);
            return row;
        };
        // Capturing by reference is fine here, since checkAwaited() returns only after the task
        // has finished and the locals of this branch live until then.
        checkAwaited(check, [&] {
            return chooseInTitledDialog(window, o, QStringLiteral("chooser"),
                                        QStringLiteral("chooserList"), int(rows.size()), makeRow,
                                        TilloraChoiceDividers::Between);
        });
    } else if (dialog == "loading") {
        // The progress of 0.5 agrees with the text beside it, 620 of 1,240 lines.
        TilloraLoadingDialog loading(
            window, QStringLiteral("Uploading the stock count of the Harbour warehouse"),
            QStringLiteral("Sending 1,240 counted lines to the server; this can take a "
                           "minute on a slow connection."),
            QStringLiteral("cloud_upload"), QStringLiteral("620 of 1,240 lines"), 0.5);
        checkShown(&loading, check);
    } else if (dialog == "titled") {
        // A long title and a content that would take more room than a narrow window has.
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto *text = new QLabel(QStringLiteral(
            "The opening balances of every money account of the Harbour branch are set "
            "from the last closed period; change them only when the count differs."));
        text->setWordWrap(true);
        column->addWidget(text);
        auto *fields = new QHBoxLayout;
        // Two fields side by side set a least width for the content, which a wrapping label alone
        // would not do.
        for (const char *label : {"Opening cash (USD)", "Opening cash (SLSH)"}) {
            TilloraTextField::Options field;
            field.label = QString::fromLatin1(label);
            fields->addWidget(new TilloraTextField(field));
        }
        column->addLayout(fields);
        TilloraTitledDialog::Options o;
        o.title = QStringLiteral("Opening balances of the Harbour branch money accounts for "
                                 "the period starting 1 March 2026");
        o.icon = QStringLiteral("account_balance");
        o.content = content;
        o.maxWidth = 720;
        o.closeButton = true;
        // Three buttons with long labels test the row of actions as well, which has to find room
        // on a narrow card.
        o.actions = {
            new TilloraThemeButton(TilloraThemeButton::Kind::text, "Cancel"),
            new TilloraThemeButton(TilloraThemeButton::Kind::outlined, "Keep the last balances"),
            new TilloraThemeButton(TilloraThemeButton::Kind::filled, "Save opening balances")};
        TilloraTitledDialog titled(window, o);
        checkShown(&titled, check);
    } else if (dialog == "time") {
        TilloraTimeDialog time(window, QTime(9, 30),
                               QStringLiteral("Choose the time the shift starts"));
        checkShown(&time, check);
    } else if (dialog == "date") {
        TilloraDateDialog date(window, QDate(2025, 3, 12), QDate(2020, 1, 1), QDate(2030, 12, 31));
        checkShown(&date, check);
    } else if (dialog == "date_range") {
        // The range ends on the day that setUp() fixed as today, and the empty braces mean that no
        // presets are offered.
        TilloraDateRangeDialog range(
            window, TilloraDateRange{QDate(2025, 3, 3), QDate(2025, 3, 12)}, QDate(2020, 1, 1),
            QDate(2030, 12, 31), {}, QStringLiteral("Sales report period"));
        checkShown(&range, check);
    } else if (dialog == "currency") {
        checkAwaited(check, [window] {
            return showTilloraCurrencyPicker(window, TilloraCurrencies::builtIn(),
                                             QStringLiteral("USD"));
        });
    } else if (dialog == "currency_none") {
        // A search that matches no currency: the empty state in place of the list.
        checkAwaited(
            [&check](TilloraDialogShell *shown) {
                // The search has to be typed before `check` runs, or the fit check would measure
                // the full list, which the "currency" name already covers.
                typeText(findByName<TilloraTextField>(shown, "currencySearchField")->lineEdit(),
                         QStringLiteral("no such currency anywhere"));
                // If the empty state does not come, this leaves the lambda without calling
                // `check`; checkAwaited() still rejects the dialog, so the test does not hang.
                QTRY_VERIFY(findByName<QWidget>(shown, "currencyPickerEmpty")->isVisible());
                check(shown);
            },
            [window] {
                return showTilloraCurrencyPicker(window, TilloraCurrencies::builtIn(),
                                                 QStringLiteral("USD"));
            });
    } else if (dialog == "account") {
        // The third account has no balance text, so the list shows a row with an empty second line
        // next to full ones.
        checkAwaited(check, [window] {
            return tillora_accounts::selectAccount(
                window,
                {{QStringLiteral("Main cash drawer"), QStringLiteral("Balance 1,250.40 USD"),
                  QStringLiteral("USD")},
                 {QStringLiteral("Harbour Bank shilling account"),
                  QStringLiteral("Balance 4,800,000 SLSH"), QStringLiteral("SLSH")},
                 {QStringLiteral("Mobile money"), QString(), QStringLiteral("USD")}},
                QStringLiteral("accounts"), QStringLiteral("accountList"));
        });
    } else if (dialog == "logout") {
        // The profile button's sign-out question, answered "Cancel".
        auto *profile = new TilloraUserProfileButton(false, 44, window);
        profile->setGeometry(12, kHeight - 76, 220, 64);
        profile->show();
        checkAwaited(check, [profile] { return profile->confirmLogout(); });
    } else if (dialog == "payment_note") {
        PaymentNoteEditorDialog note(window, paymentNoteOptions());
        // Makes sure that both initial entries became rows; a shorter dialog could fit without
        // showing that the full one does.
        QCOMPARE(note.rowCount(), 2);
        checkShown(&note, check);
    } else if (dialog == "details_sheet") {
        DocumentDetailsSheet sheet(window, detailSections(&m_notes));
        checkShown(&sheet, check);
    } else {
        // Reached when a name was added to dialogNames() without a branch here; the row then fails
        // instead of passing with nothing opened.
        QFAIL(qPrintable(QStringLiteral("no dialog %1").arg(dialog)));
    }
}

MIRVANTO_TEST_MAIN(TestSharedDialogsFit)
#include "tst_shared_dialogs_fit.moc"
