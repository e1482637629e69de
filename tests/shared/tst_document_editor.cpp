/*
 * Runs a document editor, its line table, narrow list, footer, side rail and totals list through a
 * sample caller that owns the rows. Data goes from the rows to display lines to the editor's
 * inputs; a click goes back through a callback into a log, and nothing shown changes until a test
 * passes new lines or inputs. Tests then compare the log, geometry, model signals or screen
 * pixels. Layout and deletion finish in the event loop, so the helpers let it run before anything
 * is measured. The theme and the fade clock are shared by the whole process and are put back in
 * the tear-down.
 */
#include "support/appearance.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include "core/theme/theme_controller.h"
#include "core/utils/number_format.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/document_editor/compact_document_action_bar.h"
#include "shared/widgets/document_editor/compact_document_action_button.h"
#include "shared/widgets/document_editor/document_desktop_lines.h"
#include "shared/widgets/document_editor/document_details_sheet.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/document_highlight_fades.h"
#include "shared/widgets/document_editor/document_lines_model.h"
#include "shared/widgets/document_editor/document_mobile_lines.h"
#include "shared/widgets/document_editor/document_text.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/invoice_concept_document_action_bar.h"
#include "shared/widgets/document_editor/tillora_document_detail_row.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/document_editor/tillora_document_editor_footer.h"
#include "shared/widgets/document_editor/tillora_document_items_panel.h"
#include "shared/widgets/document_editor/tillora_document_notes_panel.h"
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"
#include "shared/widgets/document_editor/tillora_document_section.h"
#include "shared/widgets/document_editor/tillora_document_side_rail.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Fills the settings that rows commonly differ in. The size settings keep the defaults of the
// struct, and balance() changes them afterwards, so a row made here directly is an ordinary one.
TilloraDocumentDetail makeDetail(const QString &label, const QString &value,
                                 std::optional<QColor> color = std::nullopt,
                                 bool emphasized = false, bool dividerAfter = false)
{
    TilloraDocumentDetail d;
    d.label = label;
    d.value = value;
    d.valueColor = color;
    d.emphasized = emphasized;
    d.dividerAfter = dividerAfter;
    return d;
}

// The "Balance" row as the callers draw it.
TilloraDocumentDetail balance(const QString &value)
{
    // No colour is set here, so a caller that wants one adds it to the result, as detailsList()
    // does with green.
    TilloraDocumentDetail d = makeDetail(QStringLiteral("Balance"), value, std::nullopt, true);
    // With these two settings detailsList() expects the value at 24 px and weight 700, and the
    // label at 12 px.
    d.uniformSize = false;
    d.valueScale = 1.5;
    return d;
}

// A caller of the editor, as a product screen would be: it owns its rows, turns them into
// display lines, and records every report it gets. It changes its rows only when a test says so
// (the editor must never change them for it).
class SampleDocument
{
public:
    // The caller's own record: plain numbers and text as entered. Nothing in it is formatted;
    // lines() does that on each call, so a test changes a number here and then passes the lines
    // again.
    struct Row
    {
        // Goes out as the line's source and is read back in the callbacks. Log entries therefore
        // name a row by id and not by place: a tap on table row 1 logs a 2.
        int id;
        QString name;
        // May be empty, as for the delivery row; it becomes the line's subtitle.
        QString code;
        double quantity;
        QString unit;
        double price;
        // Kept as entered, in any case: the first row has "usd", and money() upper-cases it before
        // choosing the symbol. lines() hands it to the editor unchanged.
        QString currency;
        double discount; // percent; 0 for none
    };

    // Which footer the inputs ask for. "standard" has a Back action and full-size controls; the
    // other three make every action compact. "navigation" and "conceptBar" also switch on the
    // compact footer, and "conceptBar" the invoice concept with it. "compact" leaves both off, so
    // there the bar's width decides the form.
    enum class Form { standard, compact, navigation, conceptBar };

    // Tests edit this list directly. The editor holds lines made from it earlier, so a change
    // stays unseen until lines() or inputs() is called again and the result is passed on.
    QList<Row> rows;
    // Each callback appends one entry, such as "edit:2" or "field:2:unit", in the order the
    // reports come. Tests compare the whole list, so an extra or doubled report fails as surely as
    // a missing one.
    QStringList log;
    // sections() gives the notes panel this member's address, and the callbacks keep a pointer to
    // the whole object. A SampleDocument must therefore outlive the editor made from it, which is
    // why the tests declare it first.
    QTextDocument notes;
    QList<TilloraDocumentAction> extraActions;

    // The rows are chosen by case: 1 has a lower-case currency, 2 and 5 a discount, 3 neither code
    // nor unit, 4 another currency and the widest total (2 x 1,250,000 = 2,500,000.00 SLSH), 5 the
    // longest name. Tests count on their order, ids and number, for example in the table height of
    // 46 + 6 x 52, so a new row here changes expected values further down.
    SampleDocument()
    {
        rows = {
            {1, QStringLiteral("Basmati Rice 25kg"), QStringLiteral("RC-2501"), 4,
             QStringLiteral("bag"), 38.5, QStringLiteral("usd"), 0},
            {2, QStringLiteral("Sunflower Oil 5L"), QStringLiteral("OL-0502"), 12,
             QStringLiteral("bottle"), 9.75, QStringLiteral("USD"), 5},
            {3, QStringLiteral("Delivery to warehouse"), QString(), 1, QString(), 15,
             QStringLiteral("USD"), 0},
            {4, QStringLiteral("Sugar 50kg"), QStringLiteral("SG-5000"), 2, QStringLiteral("sack"),
             1250000, QStringLiteral("SLSH"), 0},
            {5, QStringLiteral("Tea Leaves Premium Assam Blend 500g"), QStringLiteral("TE-0500"),
             30, QStringLiteral("box"), 3.2, QStringLiteral("USD"), 10},
            {6, QStringLiteral("Pasta Spaghetti 1kg"), QStringLiteral("PS-1000"), 48,
             QStringLiteral("pack"), 1.15, QStringLiteral("USD"), 0},
        };
        // partyAndNotesPanels() compares this text and then types after it, so the two must change
        // together.
        notes.setPlainText(QStringLiteral("Deliver before Friday."));
    }

    // Two decimals, then the currency after the number: 269.5 with "usd" gives "269.50$", and
    // 2500000 with "SLSH" gives "2,500,000.00 SLSH". The dollar sign stands close, a code gets a
    // space before it.
    static QString money(double value, const QString &currency)
    {
        // Trimmed and upper-cased first, or the "usd" of the first row would be shown as a code
        // instead of as a dollar sign.
        const QString code = currency.trimmed().toUpper();
        const QString symbol =
            code == QStringLiteral("USD") ? QStringLiteral("$") : QStringLiteral(" ") + code;
        return NumberFormat::formatFixed(value, 2) + symbol;
    }

    // The field's name as it is written to the log. legacyNarrowFields() builds its expected
    // entries with it, while the table test spells them out, so a changed name shows up there.
    static QString fieldName(TilloraDocumentLineField field)
    {
        switch (field) {
        case TilloraDocumentLineField::unit:
            return QStringLiteral("unit");
        case TilloraDocumentLineField::quantity:
            return QStringLiteral("quantity");
        case TilloraDocumentLineField::unitPrice:
            return QStringLiteral("unitPrice");
        case TilloraDocumentLineField::currency:
            return QStringLiteral("currency");
        case TilloraDocumentLineField::total:
            return QStringLiteral("total");
        }
        // Reached with a value that none of the cases names. The switch has no default label,
        // which lets a compiler warn when a field is added to the enum and not here.
        return {};
    }

    // Builds fresh lines from the rows on each call. Two calls with the same rows give lines of
    // equal content, and redrawReportsOnlyChangedLines() needs just that: new objects, nothing
    // different to show.
    QList<TilloraDocumentLine> lines() const
    {
        QList<TilloraDocumentLine> out;
        for (const Row &row : rows) {
            TilloraDocumentLine line;
            line.source = row.id;
            line.name = row.name;
            line.subtitle = row.code;
            line.currency = row.currency;
            // In the sample this colours the fourth line alone; the dollar lines keep the default
            // of the struct.
            if (row.currency.trimmed().toUpper() != QStringLiteral("USD"))
                line.color = QColor(0xFFB45309);
            // Decimals appear where there are some: 4 gives "4" and not "4.00", which is the text
            // the table tests look for.
            line.quantityText = NumberFormat::formatPattern(row.quantity, u"#,##0.##");
            line.unitText = row.unit;
            line.unitPriceText = money(row.price, row.currency);
            // A discount of 0 leaves the text empty rather than "0%". The table then shows "-" in
            // that cell, and leaves the column out when no line has a discount.
            if (row.discount > 0)
                line.discountText = NumberFormat::formatPattern(row.discount, u"0.##") + u'%';
            // The discount is a percentage, so the second row comes to 12 x 9.75 x (1 - 5 / 100) =
            // 111.15, shown as "111.15$". With 0 the factor is 1.
            line.totalText =
                money(row.quantity * row.price * (1 - row.discount / 100), row.currency);
            out.append(line);
        }
        return out;
    }

    // Footer actions for a form, in a fixed order: Back, Save Draft, Print, Approve for the
    // standard one and Save Draft, Add, Print, Approve for the others. Tests pick actions by
    // index, so index 1 is Save Draft in the first list and Add in the second.
    QList<TilloraDocumentAction> actions(Form form)
    {
        // Makes a callback that logs the action's name. The name is captured by value because the
        // string passed in is a temporary that is gone by the time the control is pressed.
        const auto press = [this](const QString &name) {
            return std::function<void()>([this, name] { log << QStringLiteral("action:") + name; });
        };
        QList<TilloraDocumentAction> out;
        TilloraDocumentAction back;
        back.label = QStringLiteral("Back");
        back.icon = QStringLiteral("arrow_back");
        back.onPressed = press(QStringLiteral("back"));
        back.variant = TilloraButtonVariant::outline;
        // Puts Back in the left group. It is the one sample action with this flag, so taking it
        // away leaves the footer without a left group.
        back.leading = true;
        // Applies to all actions of a form at once. A single action that is not compact keeps the
        // footer from its bar forms, as the last row of footerForms_data() shows.
        const bool compact = form != Form::standard;
        if (form == Form::standard) out << back;
        TilloraDocumentAction save;
        save.label = QStringLiteral("Save Draft");
        save.icon = QStringLiteral("save");
        save.onPressed = press(QStringLiteral("save"));
        save.variant = TilloraButtonVariant::outline;
        save.compact = compact;
        TilloraDocumentAction print;
        print.label = QStringLiteral("Print");
        print.icon = QStringLiteral("print");
        print.onPressed = press(QStringLiteral("print"));
        print.variant = TilloraButtonVariant::ghost;
        // In the standard form Print is a bare icon with its label as tooltip; in the bars it is
        // an item like the rest.
        print.iconOnly = form == Form::standard;
        print.compact = compact;
        // The label "Add" alone makes this action a featured one (see lineQuantityAndFeatured()),
        // so featuredActions() finds it wider or raised without any flag being set here.
        TilloraDocumentAction add;
        add.label = QStringLiteral("Add");
        add.icon = QStringLiteral("add");
        add.onPressed = press(QStringLiteral("add"));
        add.compact = compact;
        TilloraDocumentAction approve;
        approve.label = QStringLiteral("Approve");
        approve.icon = QStringLiteral("check_circle");
        approve.onPressed = press(QStringLiteral("approve"));
        approve.variant = TilloraButtonVariant::primary;
        approve.compact = compact;
        if (form == Form::standard)
            out << save << print << approve;
        else
            out << save << add << print << approve;
        out << extraActions;
        return out;
    }

    // Makes three new controls on each call, with no parent. Pass them to an editor, which takes
    // them over and deletes those that later inputs leave out; a second call does not return the
    // same controls.
    QList<TilloraDocumentSideSection> sections()
    {
        TilloraDocumentPartySummaryPanel::Fields party;
        party.name = QStringLiteral("Hodan Trading Company");
        party.contactLine = QStringLiteral("orders@hodan.example");
        party.secondContactLine = QStringLiteral("+252 61 555 0101");
        party.infoLines = {QStringLiteral("Main warehouse"), QStringLiteral("  ")};
        party.documentLabel = QStringLiteral("Invoice");
        party.documentNumber = QStringLiteral("INV-00042");
        // The panel offers an edit button because this callback is set; without one it has none,
        // as partyAndNotesPanels() checks.
        party.onEdit = [this] { log << QStringLiteral("party:edit"); };
        // One divider, after the discount, sets the balance apart. Its label and value differ in
        // size from the rows above, which share one size.
        QList<TilloraDocumentDetail> totals = {
            makeDetail(QStringLiteral("Subtotal"), QStringLiteral("311.50$")),
            makeDetail(QStringLiteral("Discount"), QStringLiteral("-15.44$"), QColor(0xFFDC2626),
                       false, true),
            balance(QStringLiteral("296.06$")),
        };
        // The first section has neither title nor icon and so gets no heading. The notes panel
        // edits the document passed by address, so what is typed lands in this object's member.
        return {
            {QString(), QString(), new TilloraDocumentPartySummaryPanel(party)},
            {QStringLiteral("Totals"), QStringLiteral("payments"),
             new TilloraDocumentDetailsList(totals)},
            {QStringLiteral("Notes"), QStringLiteral("notes"),
             new TilloraDocumentNotesPanel(&notes, true,
                                           QStringLiteral("Add notes for this invoice..."))},
        };
    }

    // A full set of inputs for the form. Side sections, header info and items footer are left
    // unset, because those are controls the editor takes over; a test that wants them adds them to
    // the result.
    TilloraDocumentEditorInputs inputs(Form form = Form::standard)
    {
        TilloraDocumentEditorInputs in;
        in.kind = TilloraDocumentKind::salesInvoice;
        in.title = QStringLiteral("Sale Invoice Editor");
        in.documentNumber = QStringLiteral("INV-00042");
        in.status = TilloraDocumentStatus::draft;
        // A copy of the rows as they are now. Changing a row afterwards does not reach inputs that
        // were made before.
        in.lines = lines();
        in.footerActions = actions(form);
        in.onAddItem = [this] { log << QStringLiteral("add"); };
        // This callback and the ones after it write to the log and touch no row. If a shown value
        // changed after a tap, the editor would have changed it by itself, and that is what the
        // tests rule out.
        in.onEditLine = [this](const TilloraDocumentLine &line) {
            log << QStringLiteral("edit:%1").arg(line.source.toInt());
        };
        in.onEditLineField = [this](const TilloraDocumentLine &line,
                                    TilloraDocumentLineField field) {
            log << QStringLiteral("field:%1:%2").arg(line.source.toInt()).arg(fieldName(field));
        };
        in.onRemoveLine = [this](const TilloraDocumentLine &line) {
            log << QStringLiteral("remove:%1").arg(line.source.toInt());
        };
        // The code arrives as the menu offers it, so the entry reads "currency:1:SLSH" although
        // the option is given in lower case.
        in.onChangeLineCurrency = [this](const TilloraDocumentLine &line, const QString &code) {
            log << QStringLiteral("currency:%1:%2").arg(line.source.toInt()).arg(code);
        };
        // The mixed case matters: currencyMenu() expects "USD" and "SLSH", so the options have to
        // pass through the same clean-up as the line's own currency.
        in.lineCurrencyOptions = {QStringLiteral("USD"), QStringLiteral("slsh")};
        in.addItemLabel = QStringLiteral("Add Item");
        in.emptyItemsText = QStringLiteral("No items added yet.");
        // With all actions compact this gives a bar at any width that footerForms_data() tries,
        // even 1200 px, where the form would otherwise be a row.
        in.compactFooter = form == Form::navigation || form == Form::conceptBar;
        in.invoiceConcept = form == Form::conceptBar;
        return in;
    }
};

using Form = SampleDocument::Form;

// Lets pending work finish: posted events such as layout requests, then deferred deletions, then
// whatever the window system has queued. It does not wait for time to pass, so timers and
// animations need QTest::qWait() or a QTRY check instead.
void settle()
{
    // Handling one event can post the next, as when a new layout resizes a child that then lays
    // itself out again. A single round could stop halfway.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        // Asked for by type, since a plain sendPostedEvents() outside the event loop leaves
        // deleteLater() objects alive. Checks that a replaced control is gone depend on this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Shows the widget as a window of its own at an exact size. The size is set before show(), so the
// first layout is already done at the width under test.
void showAt(QWidget &widget, int width, int height = 900)
{
    widget.resize(width, height);
    widget.show();
    // A failure here leaves this helper, not the test that called it: it is recorded, settle() is
    // skipped and the caller goes on to its own checks, unless Qt Test is set to throw.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    settle();
}

// A scroll area takes its mouse events on the viewport, and the views give their cell and line
// rectangles in viewport coordinates. Both the target and the position must therefore be the
// viewport's.
void clickAt(QWidget *viewport, const QPoint &pos)
{
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pos);
}

// Part of the test row names and of the screenshot names, so a change here renames the saved
// pictures too.
QString formName(Form form)
{
    switch (form) {
    case Form::standard:
        return QStringLiteral("standard");
    case Form::compact:
        return QStringLiteral("compact");
    case Form::navigation:
        return QStringLiteral("navigation");
    case Form::conceptBar:
        return QStringLiteral("concept");
    }
    return {};
}

// The rows of the sample from its first line on, `count` of them (past the sixth they repeat
// under new ids).
QList<SampleDocument::Row> sampleRows(int count)
{
    // Read from a SampleDocument of its own, so rows that a test has already edited do not leak
    // in.
    const QList<SampleDocument::Row> base = SampleDocument().rows;
    QList<SampleDocument::Row> out;
    for (int i = 0; i < count; ++i) {
        // The index wraps round: with six base rows, i = 6 takes the first one again and gives it
        // id 7. A shorter result is the exact beginning of a longer one, which is what lets the
        // tests treat 3 and then 5 rows as two lines appended. A count of 0 gives an empty list.
        SampleDocument::Row row = base[i % base.size()];
        row.id = i + 1;
        out.append(row);
    }
    return out;
}

// The window as it is on screen: what was painted into it, not a fresh rendering (grab() paints
// the widget anew).
QImage shownPixels(QWidget &window)
{
    // Paints still pending have to reach the window first, or the picture would show it as it was
    // before the last change.
    settle();
    return window.screen()->grabWindow(window.winId()).toImage();
}

} // namespace

// Each test builds its own caller and its own editor, so no rows or log entries pass from one to
// the next. The functions ending in _data supply the rows for the test of the same name, and most
// width tests there sit one pixel on either side of a step, where an off-by-one comparison would
// show.
class TestDocumentEditor : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test.
    void initTestCase()
    {
        // Column widths, wrapped labels and shrunken values are measured in these fonts, so they
        // must be there before any widget measures a text.
        AppTextStyles::ensureFontsLoaded();
        ThemeController::resetForTests();
    }

protected:
    // Undoes the two process-wide settings a test may have changed.
    void tearDown() override
    {
        // highlightFade() installs a clock that reads one of its local variables. Left in place,
        // it would be called after that variable is gone.
        DocumentHighlightFades::setClockForTests({});
        // Back to light, so that a dark test does not colour the ones after it.
        useAppearance(false);
    }

private Q_SLOTS:
    // --- the records -----------------------------------------------------------------------

    void labels()
    {
        QCOMPARE(label(TilloraDocumentKind::salesInvoice), QStringLiteral("Sales Invoice"));
        QCOMPARE(label(TilloraDocumentKind::purchaseInvoice), QStringLiteral("Purchase Invoice"));
        QCOMPARE(label(TilloraDocumentKind::salesOrder), QStringLiteral("Sales Order"));
        QCOMPARE(label(TilloraDocumentKind::purchaseOrder), QStringLiteral("Purchase Order"));
        QCOMPARE(label(TilloraDocumentKind::quotation), QStringLiteral("Quotation"));
        QCOMPARE(label(TilloraDocumentStatus::draft), QStringLiteral("Draft"));
        QCOMPARE(label(TilloraDocumentStatus::pending), QStringLiteral("Pending"));
        QCOMPARE(label(TilloraDocumentStatus::approved), QStringLiteral("Approved"));
        QCOMPARE(label(TilloraDocumentStatus::completed), QStringLiteral("Completed"));
        QCOMPARE(label(TilloraDocumentStatus::cancelled), QStringLiteral("Cancelled"));
        // A line that nobody has named reads "Item" and is never blank.
        QCOMPARE(TilloraDocumentLine().name, QStringLiteral("Item"));
    }

    void currencyOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("lineCurrency");
        QTest::addColumn<QStringList>("expected");
        // A line's own currency is offered even if the caller gives no options.
        QTest::newRow("empty options, EUR line")
            << QStringList() << QStringLiteral("EUR") << QStringList{QStringLiteral("EUR")};
        // Nothing to offer: nothing, never a made-up dollar and shilling.
        QTest::newRow("empty options, blank line")
            << QStringList() << QStringLiteral("  ") << QStringList();
        // Traced: " slsh " becomes SLSH, USD stays, the empty text is dropped, "usd" repeats USD
        // and is dropped, and the line's "eur" joins at the end as EUR. The caller's order is
        // kept.
        QTest::newRow("trimmed, upper-cased, first wins")
            << QStringList{QStringLiteral(" slsh "), QStringLiteral("USD"), QString(),
                           QStringLiteral("usd")}
            << QStringLiteral("eur")
            << QStringList{QStringLiteral("SLSH"), QStringLiteral("USD"), QStringLiteral("EUR")};
        // " eur" matches the EUR already offered once it is trimmed and upper-cased, so it is not
        // added again and the order does not move.
        QTest::newRow("line currency already offered")
            << QStringList{QStringLiteral("USD"), QStringLiteral("EUR")} << QStringLiteral(" eur")
            << QStringList{QStringLiteral("USD"), QStringLiteral("EUR")};
    }

    void currencyOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, lineCurrency);
        QFETCH(QStringList, expected);
        QCOMPARE(normalizedCurrencyOptions(options, lineCurrency), expected);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Nothing but blanks still gives a character to draw.
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("?");
        QTest::newRow("one word") << QStringLiteral("hodan") << QStringLiteral("H");
        // The first and the last word count, those between do not: ali and yusuf give AY. Tabs and
        // runs of spaces separate words like a single space.
        QTest::newRow("four words")
            << QStringLiteral(" ali  omar\tfarah  yusuf ") << QStringLiteral("AY");
        // The accent is a code point of its own after the "e". Taking one code unit would lose it;
        // the initial has to be the whole character as a reader sees it.
        QTest::newRow("combining mark stays whole")
            << QStringLiteral("e\u0301lan noor") << QStringLiteral("E\u0301N");
        // This emoji takes two UTF-16 code units, so cutting after the first would leave half a
        // character. It has no upper case and stays as it is.
        QTest::newRow("emoji") << QStringLiteral("\U0001F600 shop")
                               << QStringLiteral("\U0001F600S");
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(initialsFor(name), expected);
    }

    void lineQuantityAndFeatured()
    {
        TilloraDocumentLine line;
        line.quantityText = QStringLiteral("3");
        line.unitText = QStringLiteral("  box ");
        QCOMPARE(lineQuantity(line), QStringLiteral("3 box"));
        // A blank unit takes the space before it away as well: the result is "3" and not "3 ".
        line.unitText = QStringLiteral("  ");
        QCOMPARE(lineQuantity(line), QStringLiteral("3"));

        TilloraDocumentAction action;
        // The label is compared without regard to case or blanks around it.
        action.label = QStringLiteral("  ADD ");
        QVERIFY(action.isFeatured());
        // The label has to be "add" as a whole; one that merely begins with it does not count. The
        // icon named "add" is enough by itself, whatever the label says.
        action.label = QStringLiteral("Add item");
        QVERIFY(!action.isFeatured());
        action.icon = QStringLiteral("add");
        QVERIFY(action.isFeatured());
        // An action can be pressed when it has a callback and is not loading; the next lines
        // switch each of the two conditions in turn.
        QVERIFY(!action.isEnabled());
        action.onPressed = [] {};
        QVERIFY(action.isEnabled());
        action.loading = true;
        QVERIFY(!action.isEnabled());
    }

    // --- page layout -----------------------------------------------------------------------

    void pageWidths_data()
    {
        // Two steps are tried from both sides. Below 720 px the page is compact: padding 12, no
        // details button, and a header if there is header info. From 720 the padding is 24, the
        // header shows, and side sections are reached by the button. From 1440 the rail takes the
        // button's place. Without sections neither appears at any width.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("withSections");
        QTest::addColumn<bool>("withHeaderInfo");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("detailsButton");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<int>("padding");
        QTest::newRow("719 compact, no header info")
            << 719 << true << false << false << false << false << 12;
        QTest::newRow("719 compact, header info")
            << 719 << true << true << true << false << false << 12;
        QTest::newRow("720") << 720 << true << false << true << true << false << 24;
        QTest::newRow("1439") << 1439 << true << false << true << true << false << 24;
        QTest::newRow("1439 no sections") << 1439 << false << false << true << false << false << 24;
        QTest::newRow("1440") << 1440 << true << false << true << false << true << 24;
        QTest::newRow("1440 no sections") << 1440 << false << false << true << false << false << 24;
    }

    void pageWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, withSections);
        QFETCH(bool, withHeaderInfo);
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        // The controls go to the editor here. Without them the rail has nothing to show, even on a
        // page wide enough for it.
        if (withSections) in.sideSections = doc.sections();
        if (withHeaderInfo) in.itemsHeaderInfo = new QLabel(QStringLiteral("Walk-in customer"));
        TilloraDocumentEditor editor(in);
        showAt(editor, width);

        // QTEST compares with the data column named in its second argument, so these four lines
        // check against the row without fetching it.
        QTEST(editor.itemsPanel()->header()->isVisible(), "header");
        QTEST(editor.detailsButton()->isVisible(), "detailsButton");
        QTEST(editor.sideRail()->isVisible(), "rail");
        QTEST(editor.page().padding, "padding");
        QCOMPARE(editor.body()->widget()->layout()->contentsMargins().left(),
                 editor.page().padding);
        if (editor.sideRail()->isVisible()) {
            // The rail takes one share of six beside the items.
            const int panel = editor.itemsPanel()->width();
            const int rail = editor.sideRail()->parentWidget()->width();
            // A 1440 px page has 1440 - 2 x 24 = 1392 px to share, so roughly 1160 for the items
            // and 232 for the rail. The check lets the ratio of five to one be off by up to 18 px.
            QVERIFY2(std::abs(panel - 5 * rail) <= 12 + 6,
                     qPrintable(QStringLiteral("%1 %2").arg(panel).arg(rail)));
        } else {
            // With no rail the items have the page to themselves: 720 - 2 x 24 = 672 px, or 719 -
            // 2 x 12 = 695 px just below the step.
            QCOMPARE(editor.itemsPanel()->width(), width - 2 * editor.page().padding);
        }
        // Without compact layouts the narrow page keeps the header and the details button.
        TilloraDocumentEditorInputs loose = editor.inputs();
        // The copy names the same section and header controls that the editor already holds, so
        // passing it back replaces none of them and changes this flag alone.
        loose.allowCompactLayout = false;
        editor.setInputs(loose);
        settle();
        if (width < 720) {
            QVERIFY(editor.itemsPanel()->header()->isVisible());
            QCOMPARE(editor.detailsButton()->isVisible(), withSections);
            // The padding goes by the width and not by the flag: still 12 px below 720 with
            // compact layouts off.
            QCOMPARE(editor.page().padding, 12);
        }
    }

    void contentWidthIsLimited()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        // Narrower than the 1400 - 2 x 24 = 1352 px the page could give, so the limit is what
        // decides.
        in.maxContentWidth = 1000;
        TilloraDocumentEditor editor(in);
        showAt(editor, 1400);
        QCOMPARE(editor.itemsPanel()->width(), 1000);
        // The panel's grandparent is the column that gets centred. QRect::center() rounds down for
        // an even width, (0 + 1399) / 2 = 699, so one pixel beside 700 is accepted.
        const QRect column = editor.itemsPanel()->parentWidget()->parentWidget()->geometry();
        QVERIFY2(std::abs(column.center().x() - 700) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(column.x()).arg(column.width())));
    }

    void linesForm_data()
    {
        // The step between list and table is 720 px for ordinary lines and 1000 px for concept
        // lines. It is measured on the items panel, which is narrower than the window by the page
        // padding.
        QTest::addColumn<bool>("conceptLines");
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<bool>("narrowList");
        QTest::newRow("719") << false << 719 << true;
        QTest::newRow("720") << false << 720 << false;
        QTest::newRow("concept 999") << true << 999 << true;
        QTest::newRow("concept 1000") << true << 1000 << false;
    }

    void linesForm()
    {
        QFETCH(bool, conceptLines);
        QFETCH(int, panelWidth);
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        in.invoiceConcept = conceptLines;
        in.allowCompactLayout = false;
        TilloraDocumentEditor editor(in);
        // The padding depends on the window width being worked out, so the wider one is tried
        // first. For a 719 px panel, 719 + 48 = 767 is past 720, so 24 applies and the window is
        // made 767 px wide. The check that follows confirms the panel came out as asked.
        const int padding = panelWidth + 48 < 720 ? 12 : 24;
        showAt(editor, panelWidth + 2 * padding);
        QCOMPARE(editor.itemsPanel()->width(), panelWidth);
        QFETCH(bool, narrowList);
        // The two views take turns: exactly one is visible, and the panel keeps both.
        QCOMPARE(editor.itemsPanel()->list()->isVisible(), narrowList);
        QCOMPARE(editor.itemsPanel()->table()->isVisible(), !narrowList);
        if (narrowList)
            QCOMPARE(editor.itemsPanel()->list()->lineStyle(),
                     conceptLines ? DocumentMobileLines::Style::conceptLine
                                  : DocumentMobileLines::Style::card);
    }

    void tableColumns_data()
    {
        // Unit and currency come in together at 760 px. The discount column needs 850 px and also
        // a line with a discount to show, as the last two rows tell apart.
        QTest::addColumn<int>("tableWidth");
        QTest::addColumn<bool>("discounts");
        QTest::addColumn<bool>("units");
        QTest::addColumn<bool>("discountColumn");
        QTest::newRow("759") << 759 << true << false << false;
        QTest::newRow("760") << 760 << true << true << false;
        QTest::newRow("849 with discounts") << 849 << true << true << false;
        QTest::newRow("850 with discounts") << 850 << true << true << true;
        QTest::newRow("850 blank discounts") << 850 << false << true << false;
    }

    void tableColumns()
    {
        QFETCH(int, tableWidth);
        QFETCH(bool, discounts);
        SampleDocument doc;
        // With all discounts at 0 no line has a discount text, so the column has no reason to
        // appear at 850 px.
        if (!discounts)
            for (auto &row : doc.rows)
                row.discount = 0;
        TilloraDocumentEditorInputs in = doc.inputs();
        // Two spaces must count as no discount. A test for an empty text without trimming would
        // open the column for this line.
        if (!discounts) in.lines[1].discountText = QStringLiteral("  ");
        TilloraDocumentEditor editor(in);
        // The page pads 24 px on each side at these widths, so a 760 px table needs an 808 px
        // window.
        showAt(editor, tableWidth + 48);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        QVERIFY(table->isVisible());
        QCOMPARE(table->width(), tableWidth);
        QFETCH(bool, units);
        QFETCH(bool, discountColumn);
        QCOMPARE(table->showsColumn(DocumentLinesModel::currencyColumn), units);
        QCOMPARE(table->showsColumn(DocumentLinesModel::unitColumn), units);
        QCOMPARE(table->showsColumn(DocumentLinesModel::discountColumn), discountColumn);
        // Figures are never cut: a figure column is as wide as its widest text ("2,500,000.00
        // SLSH" here) and at least its usual width; the name column takes the rest.
        const QFont strong = AppTextStyles::body().withWeight(600).font();
        for (const int c :
             {int(DocumentLinesModel::quantityColumn), int(DocumentLinesModel::unitPriceColumn),
              int(DocumentLinesModel::totalColumn)}) {
            // Measured widths can raise a figure column above its usual width but not lower it.
            QVERIFY(table->columnWidth(c) >= DocumentLinesModel::columnWidth(c));
            // Totals are drawn heavier, and heavier text is wider. Measured in the body font, a
            // total column that is too narrow could pass.
            const QFontMetricsF metrics(
                c == DocumentLinesModel::totalColumn ? strong : AppTextStyles::body().font());
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                const QString text = table->model()->index(r, c).data().toString();
                // The text needs 16 px of the column beside its own width.
                QVERIFY2(metrics.horizontalAdvance(text) + 16 <= table->columnWidth(c),
                         qPrintable(text));
            }
        }
        QVERIFY(table->columnWidth(DocumentLinesModel::totalColumn) > 116);
        QCOMPARE(table->columnWidth(DocumentLinesModel::actionsColumn), 52);
        // Adds up the columns on show. Counting a hidden one would make the remainder for the name
        // column too small.
        int fixed = 0;
        for (int c = 0; c < DocumentLinesModel::columnCountValue; ++c)
            if (c != DocumentLinesModel::nameColumn && table->showsColumn(c))
                fixed += table->columnWidth(c);
        QCOMPARE(table->columnWidth(DocumentLinesModel::nameColumn), tableWidth - fixed);
        // A line without a discount shows "-" where the column is shown.
        QCOMPARE(table->model()->index(0, DocumentLinesModel::discountColumn).data().toString(),
                 QStringLiteral("-"));
        // As high as its content: 46 + 6 x 52 = 358 px. The table does not scroll by itself, the
        // page around it does.
        QCOMPARE(table->height(), 46 + 6 * 52);
    }

    // The figure columns follow the lines they show, whichever way the lines change (an added
    // line, a new figure, a shorter list), and a redraw of the same lines leaves them be.
    void figureColumnsFollowTheLines()
    {
        SampleDocument doc;
        // Three rows leave out the fourth with its long SLSH total, so the total column starts
        // without a wide text in it.
        doc.rows = sampleRows(3);
        TilloraDocumentEditorInputs in = doc.inputs();
        TilloraDocumentEditor editor(in);
        showAt(editor, 1000);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        const int total = DocumentLinesModel::totalColumn;
        const int quantity = DocumentLinesModel::quantityColumn;
        const int usualTotal = table->columnWidth(total);
        const int usualQuantity = table->columnWidth(quantity);

        TilloraDocumentLine wide = in.lines.last();
        // Long enough to push the column out. Being the last line, it arrives as an appended row.
        wide.totalText = QStringLiteral("123,456,789,012.00 SLSH");
        in.lines.append(wide);
        editor.setInputs(in);
        settle();
        const int wideTotal = table->columnWidth(total);
        QVERIFY(wideTotal > usualTotal);
        // The same inputs once more: a width that is worked out from the current one, instead of
        // from the lines, would creep up here.
        editor.setInputs(in);
        settle();
        QCOMPARE(table->columnWidth(total), wideTotal);

        // The first line changes while the wide total stays on the last, so one column grows and
        // the other must hold its width.
        in.lines[0].quantityText = QStringLiteral("1,234,567.8901");
        editor.setInputs(in);
        settle();
        QVERIFY(table->columnWidth(quantity) > usualQuantity);
        QCOMPARE(table->columnWidth(total), wideTotal);

        // A line that changes where it stands is measured again, also while a line is added.
        in.lines.last().totalText = in.lines.first().totalText;
        // The width has to come down again. Widths that only ever grow would pass everything above
        // and fail here.
        editor.setInputs(in);
        settle();
        QCOMPARE(table->columnWidth(total), usualTotal);
        in.lines[0].quantityText = in.lines[1].quantityText;
        in.lines.append(in.lines[1]);
        // Two things in one call: the long quantity goes from the first line and a fifth line is
        // added. If the insertion were all that was measured, the quantity column would stay wide.
        editor.setInputs(in);
        settle();
        QCOMPARE(table->columnWidth(quantity), usualQuantity);

        // From five lines back to three. Fewer lines reset the model, so this is the third way for
        // the widths to be worked out, after a changed row and an inserted one.
        in.lines = doc.inputs().lines;
        editor.setInputs(in);
        settle();
        QCOMPARE(table->columnWidth(total), usualTotal);
        QCOMPARE(table->columnWidth(quantity), usualQuantity);
    }

    // --- what the lines report -------------------------------------------------------------

    void tableTapsAreReportedAndNothingChanges_data()
    {
        // Expected entries carry a 2 because the test taps table row 1, whose line has id 2.
        // Number, name and discount stand for the line as a whole; the other columns each report
        // their own field.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << int(DocumentLinesModel::numberColumn)
                                << QStringLiteral("edit:2");
        QTest::newRow("name") << int(DocumentLinesModel::nameColumn) << QStringLiteral("edit:2");
        QTest::newRow("unit") << int(DocumentLinesModel::unitColumn)
                              << QStringLiteral("field:2:unit");
        QTest::newRow("quantity") << int(DocumentLinesModel::quantityColumn)
                                  << QStringLiteral("field:2:quantity");
        QTest::newRow("unit price")
            << int(DocumentLinesModel::unitPriceColumn) << QStringLiteral("field:2:unitPrice");
        QTest::newRow("discount") << int(DocumentLinesModel::discountColumn)
                                  << QStringLiteral("edit:2");
        QTest::newRow("total") << int(DocumentLinesModel::totalColumn)
                               << QStringLiteral("field:2:total");
        QTest::newRow("currency") << int(DocumentLinesModel::currencyColumn)
                                  << QStringLiteral("field:2:currency");
    }

    void tableTapsAreReportedAndNothingChanges()
    {
        QFETCH(int, column);
        QFETCH(QString, expected);
        SampleDocument doc;
        TilloraDocumentEditor editor(doc.inputs());
        // Leaves a table of 1300 - 48 = 1252 px, wide enough for every optional column, so each
        // row of the data has a cell to tap.
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        // Copied before the tap, to compare with what the model holds after it.
        const QList<TilloraDocumentLine> before = editor.itemsPanel()->model()->lines();
        clickAt(table->viewport(), table->cellRect(1, column).center() + QPoint(20, 0));
        QCOMPARE(doc.log, QStringList{expected});
        // The editor changed nothing: its lines are still the caller's.
        QCOMPARE(editor.itemsPanel()->model()->line(1).quantityText, before[1].quantityText);
        QCOMPARE(table->model()->index(1, DocumentLinesModel::quantityColumn).data().toString(),
                 QStringLiteral("12"));
    }

    void shownValueChangesOnlyWithNewLines()
    {
        SampleDocument doc;
        TilloraDocumentEditor editor(doc.inputs());
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        clickAt(table->viewport(), table->cellRect(0, DocumentLinesModel::quantityColumn).center());
        QCOMPARE(doc.log, QStringList{QStringLiteral("field:1:quantity")});
        QCOMPARE(table->model()->index(0, DocumentLinesModel::quantityColumn).data().toString(),
                 QStringLiteral("4"));
        // The caller edits its row and passes new lines: now the table shows the new value.
        doc.rows[0].quantity = 7;
        // Replaces the lines and keeps the other inputs. The checks follow without settle(), so
        // the model must hold the new lines when the call returns.
        editor.setLines(doc.lines());
        QCOMPARE(table->model()->index(0, DocumentLinesModel::quantityColumn).data().toString(),
                 QStringLiteral("7"));
        // 7 x 38.5 = 269.50. The caller worked this out in lines(); the editor shows the text it
        // is given and does no sums.
        QCOMPARE(table->model()->index(0, DocumentLinesModel::totalColumn).data().toString(),
                 QStringLiteral("269.50$"));
    }

    // A redraw reports only the lines that differ: the table repaints those rows, not all.
    void redrawReportsOnlyChangedLines()
    {
        SampleDocument doc;
        // Tested without a view, so the signals counted are the model's own.
        DocumentLinesModel model;
        model.setLines(doc.lines());
        model.setActions(DocumentLineActions::from(doc.inputs()));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Takes the last signal off the list, which leaves the count ready for the next step, and
        // returns the rows of its top-left and bottom-right index.
        const auto rowsOfLastChange = [&changed] {
            const QList<QVariant> args = changed.takeLast();
            return QPair<int, int>(args.at(0).toModelIndex().row(),
                                   args.at(1).toModelIndex().row());
        };

        // Equal lines in new objects: the model has to compare contents to stay silent here.
        model.setLines(doc.lines());
        // New callbacks that do what the old ones did change nothing shown.
        model.setActions(DocumentLineActions::from(doc.inputs()));
        QCOMPARE(changed.size(), 0);

        // A new quantity changes the line's total too, yet both belong to one row, so one signal
        // for row 1 is enough.
        doc.rows[1].quantity = 9;
        model.setLines(doc.lines());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rowsOfLastChange(), (QPair<int, int>(1, 1)));
        QCOMPARE(model.index(1, DocumentLinesModel::quantityColumn).data().toString(),
                 QStringLiteral("9"));

        doc.rows[0].quantity = 2;
        doc.rows[2].quantity = 3;
        model.setLines(doc.lines());
        // Rows 0 and 2 differ and are reported as one range from the first to the last change. Row
        // 1 is inside it although it is the same as before.
        QCOMPARE(rowsOfLastChange(), (QPair<int, int>(0, 2)));

        // Read-only lines tap differently: every row is repainted.
        TilloraDocumentEditorInputs readOnly = doc.inputs();
        readOnly.readOnly = true;
        model.setActions(DocumentLineActions::from(readOnly));
        // The lines themselves are equal here; the new way of tapping is the reason for the range
        // 0 to 5.
        QCOMPARE(rowsOfLastChange(), (QPair<int, int>(0, int(doc.rows.size()) - 1)));
        // Up to this point no step changed the number of lines, and none may reset the model,
        // because a view answers a reset by starting over.
        QCOMPARE(reset.size(), 0);

        // One line less, even the last one, is a reset and not a removal signal.
        doc.rows.removeLast();
        model.setLines(doc.lines());
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), int(doc.rows.size()));
    }

    // Lines added at the end are inserted (the rows before them stay and only changed ones are
    // reported); any other change of their number resets the model.
    void appendedLinesAreInserted()
    {
        SampleDocument doc;
        doc.rows = sampleRows(3);
        DocumentLinesModel model;
        model.setLines(doc.lines());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // The first three rows are the same as before, so the model can tell that rows were added
        // at the end.
        doc.rows = sampleRows(5);
        model.setLines(doc.lines());
        QCOMPARE(inserted.size(), 1);
        // The signal carries the parent, the first and the last new row: two lines after three are
        // rows 3 and 4.
        QCOMPARE(inserted.first().at(1).toInt(), 3);
        QCOMPARE(inserted.first().at(2).toInt(), 4);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(4, DocumentLinesModel::nameColumn).data().toString(),
                 doc.rows[4].name);

        // One more line while an earlier one changes: both are reported.
        doc.rows = sampleRows(6);
        // From 5 to 6 lines with row 1 altered. The counts below add up over the whole test, hence
        // 2 insertions in all.
        doc.rows[1].quantity = 99;
        model.setLines(doc.lines());
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 5);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(model.index(1, DocumentLinesModel::quantityColumn).data().toString(),
                 QStringLiteral("99"));
        // Neither of the two appends may have fallen back to a reset.
        QCOMPARE(reset.size(), 0);

        // From six lines to two; the reset counts once, however many lines go.
        doc.rows = sampleRows(2);
        model.setLines(doc.lines());
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 2);
    }

    // After lines come and go the window shows what a new editor with those lines shows: the page
    // and the table keep what lies above a change and paint only what it touches, and nothing
    // painted before is left behind (a bottom border, a row, the empty text).
    void redrawnLinesLookLikeNewOnes_data()
    {
        // Each row takes an editor from one number of lines to another. The two with 0 swap the
        // empty text and the table, in either direction; the two without an items footer make the
        // table the last thing in the panel; the last one uses the narrow list.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("changeFirst");
        QTest::addColumn<bool>("itemsFooter");
        QTest::newRow("one appended") << 1300 << 3 << 4 << false << true;
        QTest::newRow("two appended, one changed") << 1300 << 3 << 5 << true << true;
        QTest::newRow("first line") << 1300 << 0 << 1 << false << true;
        QTest::newRow("appended below the fold") << 1300 << 14 << 15 << false << true;
        QTest::newRow("appended, no items footer") << 1300 << 3 << 4 << false << false;
        QTest::newRow("removed, no items footer") << 1300 << 6 << 4 << false << false;
        QTest::newRow("all removed") << 1300 << 2 << 0 << false << true;
        QTest::newRow("narrow, appended") << 600 << 3 << 4 << false << true;
    }
    void redrawnLinesLookLikeNewOnes()
    {
        QFETCH(int, width);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, changeFirst);
        QFETCH(bool, itemsFooter);
        SampleDocument doc;
        // Reads the rows at the time of each call, so the same function gives the inputs before
        // and after the change, and those of the fresh editor.
        const auto inputs = [&doc, itemsFooter] {
            TilloraDocumentEditorInputs in = doc.inputs();
            // Without an add callback, and with no footer content set, the items panel has no
            // footer at all.
            if (!itemsFooter) in.onAddItem = {};
            return in;
        };
        doc.rows = sampleRows(before);
        TilloraDocumentEditor editor(inputs());
        showAt(editor, width, 900);
        doc.rows = sampleRows(after);
        if (changeFirst) doc.rows[0].quantity = 7;
        // The editor on screen gets the change while its earlier picture is still there; this is
        // where something old could be left standing.
        editor.setInputs(inputs());
        // Taken before the second window opens. Reading a window from the screen can pick up the
        // pixels of another one lying over it.
        const QImage shown = shownPixels(editor);

        TilloraDocumentEditor fresh(inputs());
        showAt(fresh, width, 900);
        const QImage expected = shownPixels(fresh);
        QCOMPARE(shown.size(), expected.size());
        // Every pixel has to match, with no tolerance: a border of one pixel left behind is the
        // kind of trace this looks for.
        QVERIFY(shown == expected);
    }

    // The add controls stay across redraws and call the callback of the latest inputs.
    void addControlsTakeNewCallbacks()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        // A QPointer turns null when its object is deleted, so it can tell a control that was kept
        // from one built again in its place.
        QPointer<QAbstractButton> add = editor.itemsPanel()->footerAddControl();
        QVERIFY(add);
        // Replaces the callback alone. The control has to look up the latest one when pressed, not
        // keep the one it was made with.
        in.onAddItem = [&doc] { doc.log << QStringLiteral("add again"); };
        editor.setInputs(in);
        settle();
        QCOMPARE(editor.itemsPanel()->footerAddControl(), add.data());
        click(add);
        QCOMPARE(doc.log, QStringList{QStringLiteral("add again")});
        // Without a callback the control goes.
        in.onAddItem = {};
        editor.setInputs(in);
        settle();
        QVERIFY(!add);

        in = doc.inputs(Form::navigation);
        // Moves the add control from the items footer to the header, where the same two rules are
        // checked on the link.
        in.addItemInHeader = true;
        editor.setInputs(in);
        settle();
        QPointer<QAbstractButton> link = editor.itemsPanel()->headerAddLink();
        QVERIFY(link);
        in.onAddItem = [&doc] { doc.log << QStringLiteral("header add"); };
        editor.setInputs(in);
        settle();
        QCOMPARE(editor.itemsPanel()->headerAddLink(), link.data());
        click(link);
        QCOMPARE(doc.log.last(), QStringLiteral("header add"));
    }

    void callbackMayPassNewInputs()
    {
        // A caller that rebuilds the editor from inside its callback (the usual case) must not
        // pull the ground from under the tap in progress.
        SampleDocument doc;
        // Made before its inputs, because the callback below refers to the editor.
        TilloraDocumentEditor editor;
        TilloraDocumentEditorInputs in = doc.inputs();
        in.onEditLine = [&](const TilloraDocumentLine &line) {
            doc.log << QStringLiteral("edit:%1").arg(line.source.toInt());
            // The row that was tapped is the one that goes, so the line being reported no longer
            // exists in the model once setInputs() returns.
            doc.rows.removeFirst();
            TilloraDocumentEditorInputs next = editor.inputs();
            next.lines = doc.lines();
            // Clears the very callback that is running. The editor must call a copy of it, and
            // hand over a copy of the line, or the captures and the name used after setInputs()
            // would be destroyed in mid-call.
            next.onEditLine = {};
            editor.setInputs(next);
            doc.log << line.name; // the line handed over is still whole
        };
        editor.setInputs(in);
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        clickAt(table->viewport(), table->cellRect(0, DocumentLinesModel::nameColumn).center());
        QCOMPARE(doc.log,
                 (QStringList{QStringLiteral("edit:1"), QStringLiteral("Basmati Rice 25kg")}));
        // Six rows less the one the callback took away.
        QCOMPARE(table->model()->rowCount(), 5);

        // The same for a footer action that replaces the footer while it is being pressed.
        TilloraDocumentAction save;
        save.label = QStringLiteral("Save");
        save.onPressed = [&] {
            // A copy with the same callback and the same label, so it also has the same control
            // name; the loading state is what makes it look different and forces a new control.
            TilloraDocumentAction saving = save;
            saving.loading = true;
            // Runs inside the press of the control it replaces. That control may be deleted only
            // after its own handler has returned.
            editor.setFooterActions({saving});
            doc.log << QStringLiteral("saving");
        };
        editor.setFooterActions({save});
        settle();
        auto *button =
            findByName<TilloraButton>(editor.footer(), QStringLiteral("documentAction_Save"));
        QVERIFY(button);
        click(button);
        settle();
        QVERIFY(doc.log.contains(QStringLiteral("saving")));
        // Looked up again, since the button clicked above may be gone by now.
        auto *loading =
            findByName<TilloraButton>(editor.footer(), QStringLiteral("documentAction_Save"));
        QVERIFY(loading && loading->isLoading());
    }

    void withoutFieldCallbackCellsTapTheLine()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        // The line callback stays set. Without the one for fields, a field's cell is no longer a
        // target of its own and a tap on it counts for the line; table row 2 has id 3.
        in.onEditLineField = {};
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        clickAt(table->viewport(), table->cellRect(2, DocumentLinesModel::totalColumn).center());
        clickAt(table->viewport(), table->cellRect(2, DocumentLinesModel::unitColumn).center());
        QCOMPARE(doc.log, (QStringList{QStringLiteral("edit:3"), QStringLiteral("edit:3")}));
    }

    // The narrow lines follow the window: shown at their widest, narrowed to a phone's width and
    // widened back, each line and its total at the right stand inside the list.
    void narrowLinesFollowTheWindow()
    {
        SampleDocument doc;
        TilloraDocumentEditor editor(doc.inputs());
        showAt(editor, 1300);
        DocumentMobileLines *list = editor.itemsPanel()->list();
        // All three widths are below the 720 px step, so the same list stays in use and has to lay
        // its lines out again each time. Going back to 700 catches a line that kept its narrow
        // width.
        for (const int width : {700, 420, 700}) {
            editor.resize(width, 900);
            settle();
            // Tried repeatedly, as the viewport may need more than one pass of the event loop to
            // follow the window.
            QTRY_VERIFY(list->isVisible() && list->viewport()->width() < width);
            QTRY_VERIFY2(test::rowsPastViewport(list).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    test::rowsPastViewport(list).join(u'\n')));
            // A line fills the viewport exactly: no strip is left beside it and nothing reaches
            // past the edge.
            QCOMPARE(list->lineRect(0).width(), list->viewport()->width());
            if (width == 420)
                test::saveScreenshot(&editor, QStringLiteral("document_lines_narrowed_420"));
        }
    }

    void readOnlyReportsOnlyLineTaps()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        in.readOnly = true;
        // Asks for the add control in the header as well, to show that read-only wins over it.
        in.addItemInHeader = true;
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        TilloraDocumentItemsPanel *panel = editor.itemsPanel();
        QVERIFY(!panel->headerAddLink());
        QVERIFY(!panel->footerAddControl());
        DocumentDesktopLines *table = panel->table();
        // Three taps, two entries: the quantity cell and the currency chip both count as taps on
        // the line, and the place of the remove button reports nothing.
        clickAt(table->viewport(), table->cellRect(0, DocumentLinesModel::quantityColumn).center());
        clickAt(table->viewport(), table->currencyChipRect(0).center());
        clickAt(table->viewport(), table->removeButtonRect(0).center());
        QVERIFY(!table->currencyMenu());
        QCOMPARE(doc.log, (QStringList{QStringLiteral("edit:1"), QStringLiteral("edit:1")}));
        // No tooltip either, as there is no remove button to explain.
        QVERIFY(table->model()
                    ->index(0, DocumentLinesModel::actionsColumn)
                    .data(Qt::ToolTipRole)
                    .isNull());

        // Narrow: a long press removes nothing; the tap still reports the line.
        doc.log.clear();
        // Below 720 px the narrow list takes over from the table, and the press continues there.
        editor.resize(600, 900);
        settle();
        DocumentMobileLines *list = panel->list();
        QVERIFY(list->isVisible());
        const QPoint pos = list->lineRect(1).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        // Held 150 ms past the long-press time, so a removal would have happened by now if there
        // were one.
        QTest::qWait(DocumentMobileLines::kLongPressMs + 150);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        // With nothing to remove, even a long hold ends as an ordinary tap.
        // removeButtonAndLongPress() shows the other case, where the hold uses the press up.
        QCOMPARE(doc.log, QStringList{QStringLiteral("edit:2")});
    }

    void removeButtonAndLongPress()
    {
        SampleDocument doc;
        TilloraDocumentEditor editor(doc.inputs());
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        QCOMPARE(table->model()
                     ->index(3, DocumentLinesModel::actionsColumn)
                     .data(Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("Remove item"));
        // Row 3 on the table holds the line with id 4.
        clickAt(table->viewport(), table->removeButtonRect(3).center());
        // Beside the button the actions cell takes no tap.
        clickAt(table->viewport(),
                table->cellRect(3, DocumentLinesModel::actionsColumn).topLeft() + QPoint(2, 2));
        QCOMPARE(doc.log, QStringList{QStringLiteral("remove:4")});
        QCOMPARE(table->model()->rowCount(), 6); // the caller removes, not the view

        doc.log.clear();
        editor.resize(600, 900);
        settle();
        DocumentMobileLines *list = editor.itemsPanel()->list();
        const QPoint pos = list->lineRect(2).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        // The line is marked as pressed at once, not when the long press completes.
        QCOMPARE(list->pressedIndex(), std::optional<int>(2));
        QTest::qWait(DocumentMobileLines::kLongPressMs + 150);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        // The mark must not outlast the press, whichever way it ended.
        QVERIFY(!list->pressedIndex());
        clickAt(list->viewport(), list->lineRect(0).center());
        // The hold on the line with id 3 gives a removal, and letting go afterwards adds no
        // "edit:3". The quick tap on the first line still reports an edit, so the long press has
        // not left the list stuck.
        QCOMPARE(doc.log, (QStringList{QStringLiteral("remove:3"), QStringLiteral("edit:1")}));
    }

    void currencyMenu()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        // The menu is for callers that take a currency but no field taps; with a field callback
        // the chip reports the field instead, as the end of this test checks.
        in.onEditLineField = {};
        // Neither trimmed nor among the options, so the menu has to clean it up and add it.
        in.lines[0].currency = QStringLiteral(" eur ");
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        QCOMPARE(table->model()
                     ->index(0, DocumentLinesModel::currencyColumn)
                     .data(Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("Select line currency"));
        // The menu must not block: the test goes on to read it from the table while it is open.
        clickAt(table->viewport(), table->currencyChipRect(0).center());
        QMenu *menu = table->currencyMenu();
        QVERIFY(menu);
        QStringList codes;
        for (QAction *action : menu->actions())
            codes << action->text();
        // USD, then "slsh" in upper case, then the line's own EUR at the end, the same rules as in
        // currencyOptions_data().
        QCOMPARE(codes, (QStringList{QStringLiteral("USD"), QStringLiteral("SLSH"),
                                     QStringLiteral("EUR")}));
        // Chooses the second entry, SLSH, without a mouse.
        menu->actions().at(1)->trigger();
        QCOMPARE(doc.log, QStringList{QStringLiteral("currency:1:SLSH")});
        menu->close();
        // The shown currency stays until the caller passes new lines.
        QCOMPARE(table->model()->index(0, DocumentLinesModel::currencyColumn).data().toString(),
                 QStringLiteral("EUR"));

        // Beside the chip the cell is a tap on the line; a blank currency has no chip.
        doc.log.clear();
        const QRect cell = table->cellRect(0, DocumentLinesModel::currencyColumn);
        // Three pixels inside the right edge of the cell, which is off the chip.
        clickAt(table->viewport(), QPoint(cell.right() - 3, cell.center().y()));
        QCOMPARE(doc.log, QStringList{QStringLiteral("edit:1")});
        in.lines[0].currency = QStringLiteral("  ");
        editor.setInputs(in);
        // An empty rectangle leaves nothing to hit, so a line without a currency opens no menu.
        QVERIFY(table->currencyChipRect(0).isEmpty());

        // With a field callback the chip reports the field and opens no menu.
        doc.log.clear();
        in = doc.inputs();
        editor.setInputs(in);
        // The menu may be deleted or merely hidden after closing. The pointer turns null in the
        // first case, and the check accepts both.
        QPointer<QMenu> old = table->currencyMenu();
        QTRY_VERIFY(!old || !old->isVisible());
        clickAt(table->viewport(), table->currencyChipRect(1).center());
        QCOMPARE(doc.log, QStringList{QStringLiteral("field:2:currency")});
    }

    void legacyNarrowFields_data()
    {
        // The older narrow form has a box for each field. It reports the field if there is a
        // callback for it and the lines can be edited; otherwise a tap on the box counts for the
        // line.
        QTest::addColumn<bool>("reportFields");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("fields") << true << false;
        QTest::newRow("no field callback") << false << false;
        QTest::newRow("read-only") << true << true;
    }

    void legacyNarrowFields()
    {
        QFETCH(bool, reportFields);
        QFETCH(bool, readOnly);
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        // This choice turns the cards off; the list then draws its legacy style.
        in.cardMobileLines = false;
        in.readOnly = readOnly;
        if (!reportFields) in.onEditLineField = {};
        TilloraDocumentEditor editor(in);
        showAt(editor, 600);
        DocumentMobileLines *list = editor.itemsPanel()->list();
        QCOMPARE(list->lineStyle(), DocumentMobileLines::Style::legacy);
        // The unit is left out of this round: these four are the boxes the test asks for.
        const QList<TilloraDocumentLineField> fields = {
            TilloraDocumentLineField::currency, TilloraDocumentLineField::quantity,
            TilloraDocumentLineField::unitPrice, TilloraDocumentLineField::total};
        QStringList expected;
        for (const TilloraDocumentLineField field : fields) {
            const QRect box = list->fieldRect(1, field);
            QVERIFY(!box.isEmpty());
            clickAt(list->viewport(), box.center());
            // Built in step with the taps, so the whole log can be compared at the end: four boxes
            // and then the line itself.
            expected << (reportFields && !readOnly
                             ? QStringLiteral("field:2:") + SampleDocument::fieldName(field)
                             : QStringLiteral("edit:2"));
        }
        // Twelve pixels in from the corner lies outside the boxes, so this tap goes to the line in
        // all three cases.
        clickAt(list->viewport(), list->lineRect(1).topLeft() + QPoint(12, 12));
        expected << QStringLiteral("edit:2");
        QCOMPARE(doc.log, expected);
    }

    void emptyLinesAndItemsFooter()
    {
        SampleDocument doc;
        // No rows, so the empty text has to stand in the place of both the table and the list.
        doc.rows.clear();
        TilloraDocumentEditorInputs in = doc.inputs();
        in.busy = true;
        in.emptyItemsText = QStringLiteral("Create the invoice before adding items.");
        in.itemsFooter = new QLabel(QStringLiteral("Total 0.00$"));
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        TilloraDocumentItemsPanel *panel = editor.itemsPanel();
        QVERIFY(panel->emptyState()->isVisible());
        QVERIFY(!panel->table()->isVisible());
        QVERIFY(!panel->list()->isVisible());
        // The header stays with nothing below it, as it names the document and not the lines.
        QVERIFY(panel->header()->isVisible());
        QVERIFY(panel->busyBar()->isVisible());
        QVERIFY(showsText(panel, QStringLiteral("Create the invoice before adding items.")));
        QVERIFY(panel->itemsFooter()->isVisible());
        // Adding stays possible while the editor is busy: the bar shows work going on but does not
        // lock the control.
        QAbstractButton *add = panel->footerAddControl();
        QVERIFY(add);
        click(add);
        QCOMPARE(doc.log, QStringList{QStringLiteral("add")});

        // Not busy: no bar. No footer content and no add callback: no items footer.
        in = editor.inputs();
        in.busy = false;
        in.onAddItem = {};
        in.itemsFooter = nullptr;
        // Read before setInputs(), after which the editor's inputs no longer name this control.
        QPointer<QWidget> oldFooter = editor.inputs().itemsFooter;
        editor.setInputs(in);
        settle();
        QVERIFY(!panel->busyBar()->isVisible());
        QVERIFY(!panel->itemsFooter()->isVisible());
        QTRY_VERIFY(!oldFooter); // the replaced control is deleted
    }

    void itemsFooterWidths_data()
    {
        // At 680 px the add control and the totals move from one above the other into a row. In
        // the row, the wide button and the link are the two looks of the control.
        QTest::addColumn<int>("footerWidth");
        QTest::addColumn<bool>("wideButton");
        QTest::addColumn<bool>("row");
        QTest::newRow("679") << 679 << true << false;
        QTest::newRow("680 button") << 680 << true << true;
        QTest::newRow("680 link") << 680 << false << true;
    }

    void itemsFooterWidths()
    {
        QFETCH(int, footerWidth);
        QFETCH(bool, wideButton);
        QFETCH(bool, row);
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        in.allowCompactLayout = false;
        in.wideFooterAddButton = wideButton;
        auto *totals = new QLabel(QStringLiteral("Total 311.50$"));
        in.itemsFooter = totals;
        TilloraDocumentEditor editor(in);
        // The padding is worked out as in linesForm(): 679 + 48 = 727 is past 720, so 24 applies
        // and the window is 727 px wide.
        showAt(editor, footerWidth + 2 * (footerWidth + 48 < 720 ? 12 : 24));
        QWidget *footer = editor.itemsPanel()->itemsFooter();
        QCOMPARE(footer->width(), footerWidth);
        QAbstractButton *add = editor.itemsPanel()->footerAddControl();
        QVERIFY(add);
        if (row) {
            // Button and link have the same width in the row, so the totals begin at the same
            // place with either.
            QCOMPARE(add->width(), 220);
            QCOMPARE(add->geometry().center().y(), totals->geometry().center().y());
            QVERIFY(totals->geometry().left() > add->geometry().right());
            // Telling the two apart by class: the wide one is a TilloraButton, 46 px high, and the
            // link is not.
            if (wideButton)
                QCOMPARE(qobject_cast<TilloraButton *>(add)->buttonHeight(), 46);
            else
                QVERIFY(!qobject_cast<TilloraButton *>(add));
        } else {
            // Stacked, the button is lower (38 px instead of 46), starts 12 px from the left and
            // has the totals at least 8 px below it.
            QCOMPARE(qobject_cast<TilloraButton *>(add)->buttonHeight(), 38);
            QCOMPARE(add->geometry().left(), 12);
            QVERIFY(totals->geometry().top() >= add->geometry().bottom() + 8);
        }
    }

    void itemsHeader()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        in.kind = TilloraDocumentKind::quotation;
        in.status = TilloraDocumentStatus::approved;
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        TilloraDocumentItemsPanel *panel = editor.itemsPanel();
        // The labels follow the kind and the status in the inputs, not the title or number.
        QCOMPARE(panel->kindLabel(), QStringLiteral("Quotation"));
        QCOMPARE(panel->statusLabel(), QStringLiteral("Approved"));
        QVERIFY(!panel->headerAddLink());

        in.addItemInHeader = true;
        editor.setInputs(in);
        settle();
        QAbstractButton *link = panel->headerAddLink();
        QVERIFY(link && link->isVisible());
        // One add control at a time: a caller that asks for it in the header loses the one at the
        // bottom.
        QVERIFY(!panel->footerAddControl()); // the add control moved to the header
        click(link);
        QCOMPARE(doc.log, QStringList{QStringLiteral("add")});

        auto *info = new QLabel(QStringLiteral("Walk-in customer"));
        in.itemsHeaderInfo = info;
        editor.setInputs(in);
        settle();
        QVERIFY(info->isVisible());
        QVERIFY(panel->header()->isAncestorOf(info));
        // The caller's control takes the place of the document kind, while the add link stays and
        // stands to its left.
        QVERIFY(panel->kindLabel().isEmpty());
        QVERIFY(panel->headerAddLink()->geometry().right() < info->geometry().left());
    }

    void highlightFade()
    {
        // Time in milliseconds, moved by hand. The test neither waits nor depends on how fast the
        // machine is.
        qint64 now = 1000;
        // Set before the fades object is used, and read through a reference, so that adding to the
        // variable moves the clock.
        DocumentHighlightFades::setClockForTests([&now] { return now; });
        DocumentHighlightFades fades;
        QList<TilloraDocumentLine> lines(3);
        lines[1].highlightColor = QColor(0xFF16A34A);
        lines[1].highlightKey = 1;
        fades.sync(lines);
        QVERIFY(!fades.colorAt(0));
        QCOMPARE(fades.colorAt(1)->alpha(), 255);
        now += 800;
        const int halfway = fades.colorAt(1)->alpha();
        // At 1800, half of the 1600 ms, an even fade would be at about 127 of 255. Below 60 means
        // that it falls fast first and slowly later.
        QVERIFY(halfway > 0 && halfway < 60); // ease-out: mostly gone by half time
        fades.sync(lines);                    // a redraw with the same key: the fade goes on
        // If the second sync had started the fade again, the alpha would be back at 255.
        QCOMPARE(fades.colorAt(1)->alpha(), halfway);
        now += 800;
        // At 2600 the fade is over, and there is no colour at all rather than one with alpha 0.
        QVERIFY(!fades.colorAt(1));
        fades.sync(lines);
        QVERIFY(!fades.colorAt(1)); // a finished fade does not flash again
        // A new key is the caller's way to ask for another flash with the same colour.
        lines[1].highlightKey = 2;
        fades.sync(lines);
        QCOMPARE(fades.colorAt(1)->alpha(), 255);
    }

    // A fade frame repaints the fading row only, and the frames stop with the fade.
    void fadeFramesPaintTheirRow()
    {
        SampleDocument doc;
        // The same lines as in the inputs, so the highlight set below is the one difference the
        // table sees.
        QList<TilloraDocumentLine> lines = doc.lines();
        TilloraDocumentEditorInputs in = doc.inputs();
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        // Notes the area of each paint event on its way to the viewport. It returns false, so the
        // event goes on and the table is painted as usual.
        struct PaintLog : QObject
        {
            QList<QRect> rects;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    rects << static_cast<QPaintEvent *>(event)->rect();
                return false;
            }
        } painted;
        // Installed after the window is up, so the first full paint is not among the noted ones.
        table->viewport()->installEventFilter(&painted);
        lines[1].highlightColor = QColor(0xFF16A34A);
        lines[1].highlightKey = 1;
        editor.setLines(lines);
        DocumentHighlightFades *fades = editor.itemsPanel()->table()->fades();
        // This test runs on the real clock and waits for the fade to end by itself.
        QTRY_VERIFY(!fades->isRunning());
        QCOMPARE(fades->movedRows(), QList<int>{1});
        // More than two paints show that the colour went down in steps and did not jump from full
        // to gone.
        QVERIFY(painted.rects.size() > 2);
        const QRect row(0, table->rowViewportPosition(1), table->viewport()->width(),
                        DocumentDesktopLines::kRowHeight);
        // Each area must lie within the row, with one pixel allowed above and below. A repaint of
        // the whole table for a frame would fail here.
        for (const QRect &rect : std::as_const(painted.rects))
            QVERIFY2(row.adjusted(0, -1, 0, 1).contains(rect),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(rect.x())
                                    .arg(rect.y())
                                    .arg(rect.width())
                                    .arg(rect.height())));
        // Done: nothing more is painted while the line keeps its highlight.
        painted.rects.clear();
        // Long enough for several more frames, had the timer kept running.
        QTest::qWait(100);
        QVERIFY(painted.rects.isEmpty());
        QVERIFY(!fades->colorAt(1));
    }

    // --- footer ----------------------------------------------------------------------------

    void footerForms_data()
    {
        // The cases in order of choice: with the compact footer on and every action compact, the
        // width does not matter and the concept flag picks the bar. Otherwise 720 px decides: a
        // row from there on; below it, the gradient bar if all actions are compact and a wrap if
        // not.
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<bool>("leadingOnly");
        QTest::addColumn<bool>("compactActions");
        QTest::addColumn<bool>("compactFooter");
        QTest::addColumn<bool>("conceptLines");
        QTest::addColumn<int>("form");
        using F = DocumentEditorWidths::FooterForm;
        QTest::newRow("leading only 700") << 700 << true << false << false << false << int(F::wrap);
        QTest::newRow("leading only 720") << 720 << true << false << false << false << int(F::row);
        QTest::newRow("compact 720") << 720 << false << true << false << false << int(F::row);
        QTest::newRow("compact 719")
            << 719 << false << true << false << false << int(F::gradientBar);
        QTest::newRow("plain 719") << 719 << false << false << false << false << int(F::wrap);
        QTest::newRow("compact footer")
            << 1200 << false << true << true << false << int(F::navigationBar);
        QTest::newRow("compact footer concept")
            << 1200 << false << true << true << true << int(F::conceptBar);
        QTest::newRow("compact footer, one not compact")
            << 1200 << false << false << true << true << int(F::row);
    }

    void footerForms()
    {
        QFETCH(int, barWidth);
        QFETCH(bool, leadingOnly);
        QFETCH(bool, compactActions);
        QFETCH(bool, compactFooter);
        QFETCH(bool, conceptLines);
        QFETCH(int, form);
        SampleDocument doc;
        QList<TilloraDocumentAction> actions =
            doc.actions(compactActions ? Form::compact : Form::standard);
        // All in the left group, which leaves the right one empty; the footer then has to lay out
        // one side alone.
        if (leadingOnly) {
            for (auto &a : actions)
                a.leading = true;
        }
        // One action that is not compact among compact ones is enough to lose the bar, even with
        // the compact footer asked for.
        if (!compactActions && compactFooter) {
            actions = doc.actions(Form::compact);
            actions[1].compact = false;
        }
        TilloraDocumentEditorFooter footer;
        footer.setActions(actions, compactFooter, conceptLines);
        // The footer is a window of its own here, so the bar width of the data is its full width
        // and no page padding comes off.
        showAt(footer, barWidth, 200);
        QCOMPARE(int(footer.form()), form);
        const auto f = DocumentEditorWidths::FooterForm(form);
        if (leadingOnly) {
            // The wrapping left group exists in the narrow form and not in the row, so its
            // presence has to agree with the form.
            auto *wrap = footer.findChild<QWidget *>(QStringLiteral("documentFooterLeftWrap"));
            QCOMPARE(wrap != nullptr, f == DocumentEditorWidths::FooterForm::wrap);
            auto *first = footer.findChild<QWidget *>(actions.first().controlName());
            QVERIFY(first);
            // The group starts 16 px from the left edge, the same distance the right group keeps
            // on its side.
            QCOMPARE(first->mapTo(&footer, QPoint(0, 0)).x(), 16);
        }
        if (compactActions && f == DocumentEditorWidths::FooterForm::row) {
            auto *compact =
                footer.findChild<CompactDocumentActionButton *>(actions[1].controlName());
            QVERIFY(compact);
            // Compact actions keep their small control in a row too: 32 px high, against the 40 px
            // of an ordinary button.
            QCOMPARE(compact->height(), 32);
        }
        if (f == DocumentEditorWidths::FooterForm::gradientBar)
            QVERIFY(footer.findChild<CompactDocumentActionBar *>(
                QStringLiteral("documentGradientBar")));
        if (f == DocumentEditorWidths::FooterForm::navigationBar)
            QVERIFY(footer.findChild<CompactDocumentActionBar *>(
                QStringLiteral("documentNavigationBar")));
        if (f == DocumentEditorWidths::FooterForm::conceptBar)
            QVERIFY(footer.findChild<InvoiceConceptDocumentActionBar *>());
        // Every control reports its own action.
        for (const TilloraDocumentAction &action : actions) {
            // Found by the name the action gives itself, whatever class the form uses for it, so
            // this loop serves all five forms.
            auto *control = footer.findChild<QAbstractButton *>(action.controlName());
            QVERIFY2(control, qPrintable(action.controlName()));
            click(control);
        }
        // One entry per action: each control is connected, and none reports twice.
        QCOMPARE(doc.log.size(), actions.size());
    }

    // A redraw with actions that look the same keeps their controls (nothing is built or
    // painted again) and a press calls the latest callback; a control made by a builder stays
    // only under the same key.
    void footerKeepsControlsOfActionsThatLookTheSame()
    {
        SampleDocument doc;
        int builds = 0;
        // Actions that look the same on each call and differ in what they do: the tag ends up in
        // the log and tells which set of callbacks answered.
        const auto withCallbacks = [&](const QString &tag, const QVariant &key) {
            QList<TilloraDocumentAction> actions = doc.actions(Form::standard);
            for (TilloraDocumentAction &a : actions) {
                const QString name = a.label;
                a.onPressed = [&doc, tag, name] { doc.log << tag + u':' + name; };
            }
            TilloraDocumentAction built;
            built.label = QStringLiteral("Settings");
            built.leading = true;
            built.objectName = QStringLiteral("builtSettings");
            // The footer calls this when it needs the control and passes the parent. Counting the
            // calls shows each rebuild.
            built.builder = [&builds](QWidget *parent) -> QWidget * {
                ++builds;
                return new TilloraIconButton(QStringLiteral("settings"), QStringLiteral("Settings"),
                                             parent);
            };
            built.builderKey = key;
            // Goes in front, so the indices move up by one: Settings is 0, Back 1 and Save Draft
            // 2.
            actions.prepend(built);
            return actions;
        };
        TilloraDocumentEditorFooter footer;
        footer.setActions(withCallbacks(QStringLiteral("old"), 1), false, false);
        showAt(footer, 1300, 100);
        // The count after showing is the starting point. How often the control was built up to
        // then does not matter, and the checks below count from here.
        const int shown = builds;
        QPointer<QWidget> save =
            footer.findChild<QWidget *>(QStringLiteral("documentAction_SaveDraft"));
        QPointer<QWidget> settings = footer.findChild<QWidget *>(QStringLiteral("builtSettings"));
        QVERIFY(save && settings);

        footer.setActions(withCallbacks(QStringLiteral("new"), 1), false, false);
        settle();
        // Same looks and same key, so the builder was not called, although each action came with a
        // new callback.
        QCOMPARE(builds, shown);
        QCOMPARE(footer.findChild<QWidget *>(QStringLiteral("documentAction_SaveDraft")),
                 save.data());
        QCOMPARE(footer.findChild<QWidget *>(QStringLiteral("builtSettings")), settings.data());
        click(save);
        // The control is the one from before, but the press reached the new callback.
        QCOMPARE(doc.log, QStringList{QStringLiteral("new:Save Draft")});

        // Another key builds the control again, and all the others with it.
        footer.setActions(withCallbacks(QStringLiteral("keyed"), 2), false, false);
        settle();
        QCOMPARE(builds, shown + 1);
        QVERIFY(!settings);
        // Save Draft looks just as it did and is gone all the same: the controls are replaced
        // together, not one at a time.
        QVERIFY(!save);

        // So does an action that looks different (a label, a state, its callback gone).
        QList<TilloraDocumentAction> loading = withCallbacks(QStringLiteral("loading"), 2);
        // Save Draft, by the indices after the prepend. The key is still 2, so the loading state
        // alone brings on the rebuild.
        loading[2].loading = true;
        footer.setActions(loading, false, false);
        settle();
        QCOMPARE(builds, shown + 2);
        QList<TilloraDocumentAction> disabled = loading;
        // The action stays loading and loses its callback, so a callback that is missing counts as
        // part of the look while one that is merely different does not.
        disabled[2].onPressed = {};
        footer.setActions(disabled, false, false);
        settle();
        QCOMPARE(builds, shown + 3);
        // No key: built anew every time.
        QList<TilloraDocumentAction> unkeyed = withCallbacks(QStringLiteral("unkeyed"), {});
        footer.setActions(unkeyed, false, false);
        footer.setActions(unkeyed, false, false);
        // Key, loading and missing callback made three; these two calls add one each, the second
        // with identical actions. There is no settle() before the check, so the building is done
        // within setActions().
        QCOMPARE(builds, shown + 5);
    }

    void footerWithoutActionsIsNothing()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        in.footerActions.clear();
        TilloraDocumentEditor editor(in);
        showAt(editor, 1300);
        QVERIFY(!editor.footer()->isVisible());
        // The hidden footer gives its height back to the page; not even an empty strip or a border
        // remains.
        QCOMPARE(editor.body()->height(), editor.height());
    }

    void footerRightGroupSitsRight()
    {
        SampleDocument doc;
        QList<TilloraDocumentAction> actions = doc.actions(Form::standard);
        actions.removeFirst(); // no left group
        TilloraDocumentEditorFooter footer;
        footer.setActions(actions, false, false);
        showAt(footer, 900, 100);
        auto *approve = footer.findChild<QWidget *>(actions.last().controlName());
        // The right edge of the last control in the footer's coordinates: 900 - 16 = 884.
        QCOMPARE(approve->mapTo(&footer, QPoint(approve->width(), 0)).x(), 900 - 16);
        // After Back is removed, index 1 is Print, which the standard form shows as a bare icon.
        // The tooltip is then the place where its label can be read.
        auto *print = footer.findChild<TilloraIconButton *>(actions[1].controlName());
        QVERIFY(print);
        QCOMPARE(print->boxSize(), 32);
        QCOMPARE(print->toolTip(), QStringLiteral("Print"));
        auto *save = footer.findChild<TilloraButton *>(actions[0].controlName());
        QCOMPARE(save->buttonHeight(), 40);
        // An icon-only action without an icon is an ordinary button.
        actions[1].icon.clear();
        footer.setActions(actions, false, false);
        settle();
        // Without an icon a bare icon button would have nothing to draw, so the label is shown
        // instead.
        QVERIFY(footer.findChild<TilloraButton *>(actions[1].controlName()));
    }

    void disabledAndLoadingActionsCannotBePressed()
    {
        SampleDocument doc;
        QList<TilloraDocumentAction> actions = doc.actions(Form::compact);
        // In the compact list 0 is Save Draft, 1 Add, 2 Print and 3 Approve.
        actions[0].onPressed = {}; // Save Draft: disabled
        actions[3].loading = true; // Approve: loading
        TilloraDocumentEditorFooter footer;
        footer.setActions(actions, false, false);
        showAt(footer, 600, 120);
        // 600 px with all actions compact and no compact footer gives the gradient bar, whose
        // items are looked up by class below.
        QCOMPARE(footer.form(), DocumentEditorWidths::FooterForm::gradientBar);
        auto *approve = footer.findChild<CompactDocumentActionBarItem *>(actions[3].controlName());
        auto *add = footer.findChild<CompactDocumentActionBarItem *>(actions[1].controlName());
        QVERIFY(approve && add);
        QVERIFY(!approve->showsIndicator()); // loading primary: no indicator, no tint
        click(approve);
        // Both ways of being disabled, loading and without a callback, must swallow the click.
        click(footer.findChild<QAbstractButton *>(actions[0].controlName()));
        QVERIFY(doc.log.isEmpty());
        actions[3].loading = false;
        footer.setActions(actions, false, false);
        settle();
        // Looked up again, because an action that looks different has its control replaced.
        approve = footer.findChild<CompactDocumentActionBarItem *>(actions[3].controlName());
        QVERIFY(approve->showsIndicator());
        // Print is not a primary action, so it has no indicator even though it can be pressed.
        QVERIFY(!footer.findChild<CompactDocumentActionBarItem *>(actions[2].controlName())
                     ->showsIndicator());
        click(approve);
        QCOMPARE(doc.log, QStringList{QStringLiteral("action:approve")});
    }

    void featuredActions()
    {
        SampleDocument doc;
        QList<TilloraDocumentAction> actions = doc.actions(Form::navigation);
        TilloraDocumentEditorFooter footer;
        footer.setActions(actions, true, false);
        showAt(footer, 800, 120);
        auto *bar = footer.findChild<CompactDocumentActionBar *>();
        QVERIFY(bar);
        // The box is 520 px wide unless the footer less 16 px on each side is narrower. Here 800 -
        // 32 = 768 leaves room, so 520 is expected.
        QCOMPARE(bar->boxRect().width(), 520 - 0 > 800 - 32 ? 800 - 32 : 520);
        QCOMPARE(bar->height(), 50); // the window is not narrow
        auto *add = footer.findChild<DocumentActionItem *>(actions[1].controlName());
        auto *save = footer.findChild<DocumentActionItem *>(actions[0].controlName());
        QVERIFY(add->isFeatured());
        // The featured item gets twice the width of a plain one, with two pixels allowed for
        // rounding.
        QVERIFY(std::abs(add->width() - 2 * save->width()) <= 2);
        QVERIFY(qobject_cast<CompactDocumentNavigationItem *>(save)->isFirst());

        // The same actions with the concept flag on: the change of flag alone replaces the bar.
        footer.setActions(actions, true, true);
        settle();
        auto *conceptBar = footer.findChild<InvoiceConceptDocumentActionBar *>();
        QVERIFY(conceptBar);
        auto buttons = conceptBar->buttons();
        QCOMPARE(buttons.size(), actions.size());
        QVERIFY(buttons[1]->isFeatured());
        QCOMPARE(buttons[1]->bubbleRect().width(), 39.0);
        QVERIFY(buttons[1]->bubbleRect().top() < buttons[0]->bubbleRect().top()); // raised
        // In this bar the featured action stands out by its raised bubble and not by its width.
        QCOMPARE(buttons[0]->width(), buttons[1]->width());

        // A narrow window makes the bars taller.
        footer.resize(600, 120);
        settle();
        // Fetched again, since the change of size may have built the bar anew.
        conceptBar = footer.findChild<InvoiceConceptDocumentActionBar *>();
        // This footer is now 600 px wide; at 800 px the navigation bar above was 50 px high.
        QCOMPARE(conceptBar->height(), 66);
    }

    // --- side panels -----------------------------------------------------------------------

    void sideRailAndDetailsSheet()
    {
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs();
        in.sideSections = doc.sections();
        // Kept to follow one control through the whole test: from the rail to the sheet, back to
        // the rail, and through a change of sections.
        QWidget *party = in.sideSections[0].child;
        TilloraDocumentEditor editor(in);
        showAt(editor, 1600);
        QVERIFY(editor.sideRail()->isVisible());
        QCOMPARE(editor.sideRail()->sectionWidgets().size(), 3);
        QVERIFY(!editor.sideRail()->sectionWidgets()[0]->hasHeading());
        QVERIFY(editor.sideRail()->sectionWidgets()[1]->hasHeading());
        QVERIFY(editor.sideRail()->isAncestorOf(party));

        // Narrower: the rail gives way to the details button and its sheet.
        editor.resize(1100, 900);
        settle();
        QVERIFY(!editor.sideRail()->isVisible());
        QVERIFY(editor.detailsButton()->isVisible());
        click(editor.detailsButton());
        QTRY_VERIFY(editor.detailsSheet() && editor.detailsSheet()->isVisible());
        DocumentDetailsSheet *sheet = editor.detailsSheet();
        // The sheet borrows the caller's control itself and does not show a copy, which is why its
        // text and its callback carry on working there.
        QVERIFY(sheet->rail()->isAncestorOf(party));
        QVERIFY(party->isVisible());
        // 92 percent of the 900 px window, so 828 px.
        QCOMPARE(sheet->card()->height(), int(900 * 0.92));
        QCOMPARE(sheet->card()->width(), 620);
        QVERIFY(showsText(sheet, QStringLiteral("Invoice Details")) ||
                findByName<DocumentText>(sheet, QStringLiteral("documentDetailsTitle")));
        saveScreenshot(sheet, QStringLiteral("doc_editor_details_sheet"));
        // The caller's party panel still reports to the caller from the sheet.
        click(findByName<QAbstractButton>(sheet, QStringLiteral("documentPartyEdit")));
        QCOMPARE(doc.log, QStringList{QStringLiteral("party:edit")});

        click(findByName<QAbstractButton>(sheet, QStringLiteral("documentDetailsClose")));
        // The sheet is deleted on closing. The borrowed controls must have been moved out before
        // that, or they would be deleted with it.
        QTRY_VERIFY(!editor.detailsSheet());
        QVERIFY(editor.sideRail()->isAncestorOf(party)); // back home, not deleted
        // Back above 1440 px, the control shows in the rail again and has not stayed hidden from
        // its time in the sheet.
        editor.resize(1600, 900);
        settle();
        QVERIFY(party->isVisible());

        // New sections: a control no longer given is deleted.
        QPointer<QWidget> notes = in.sideSections[2].child;
        // The list still holds the controls passed at the start, less the notes. The editor
        // compares it with what it has and deletes the one that is missing.
        in.sideSections.removeLast();
        editor.setInputs(in);
        QTRY_VERIFY(!notes);
        QVERIFY(party);
    }

    // A new control under the same headings takes its block's place: the blocks stay, the
    // replaced control goes, the others are left as laid out. New headings make new blocks.
    void sideRailSwapsAControlInItsBlock()
    {
        // No parent yet; the rail takes the labels over, so the test must not delete them.
        auto *first = new QLabel(QStringLiteral("first"));
        auto *second = new QLabel(QStringLiteral("second"));
        QList<TilloraDocumentSideSection> sections{
            {QString(), QString(), first},
            {QStringLiteral("Notes"), QStringLiteral("sticky_note_2"), second}};
        TilloraDocumentSideRail rail(sections);
        showAt(rail, 320, 400);
        const QList<TilloraDocumentSection *> blocks = rail.sectionWidgets();
        QCOMPARE(blocks.size(), 2);

        QPointer<QLabel> replaced = second;
        auto *third = new QLabel(QStringLiteral("third"));
        sections[1].child = third;
        rail.setSections(sections);
        // The headings are unchanged, so the same block objects must be there, in the same order.
        QCOMPARE(rail.sectionWidgets(), blocks);
        QCOMPARE(third->parentWidget(), blocks[1]);
        QVERIFY(third->isVisible());
        // The block's own record has to follow the swap as well, or the next comparison would be
        // made against a control that is gone.
        QCOMPARE(blocks[1]->section().child, third);
        QCOMPARE(first->parentWidget(), blocks[0]);
        QTRY_VERIFY(!replaced);
        settle();
        QVERIFY(third->geometry().top() > 12); // under its heading

        // The controls swap blocks: both are kept.
        std::swap(sections[0].child, sections[1].child);
        // Each block gives up its control and takes the other's. Both are still on the new list,
        // so a control leaving its block must not be deleted before the whole list has been looked
        // at.
        rail.setSections(sections);
        QCOMPARE(rail.sectionWidgets(), blocks);
        QCOMPARE(first->parentWidget(), blocks[1]);
        QCOMPARE(third->parentWidget(), blocks[0]);
        QVERIFY(first->isVisible() && third->isVisible());

        // A new title on the second section rebuilds the first block too.
        sections[1].title = QStringLiteral("Other notes");
        rail.setSections(sections);
        const QList<TilloraDocumentSection *> rebuilt = rail.sectionWidgets();
        QCOMPARE(rebuilt.size(), 2);
        QVERIFY(rebuilt[0] != blocks[0] && rebuilt[1] != blocks[1]);
        // The controls outlive the blocks: this one was in the old second block and is now in the
        // new one.
        QCOMPARE(first->parentWidget(), rebuilt[1]);
    }

    void detailsList()
    {
        // Has a colour and a divider added to what balance() gives. It is the last row, so its
        // divider must not be drawn.
        TilloraDocumentDetail last = balance(QStringLiteral("296.06$"));
        last.valueColor = QColor(0xFF16A34A);
        last.dividerAfter = true;
        QList<TilloraDocumentDetail> rows = {
            makeDetail(QStringLiteral("Subtotal"), QStringLiteral("1,250,000.00 SLSH")),
            makeDetail(
                QStringLiteral("A very long label that has to wrap inside its half of the row"),
                QStringLiteral("12.00$"), std::nullopt, false, true),
            last,
        };
        TilloraDocumentDetailsList list(rows);
        // At 220 px with 8 px between the halves, label and value have (220 - 8) / 2 = 106 px
        // each.
        showAt(list, 220, 300);
        // Two rows ask for a divider, the second and the last, and one is drawn.
        QCOMPARE(list.dividers().size(), 1); // none after the last row
        const auto widgets = list.rowWidgets();
        QCOMPARE(widgets.size(), 3);
        // A value wider than its half shrinks instead of being cut.
        DocumentText *wideValue = widgets[0]->valueWidget();
        // The text shown is still complete, so the fit comes from the smaller size and not from an
        // ellipsis.
        QCOMPARE(wideValue->shownText(), QStringLiteral("1,250,000.00 SLSH"));
        QVERIFY(wideValue->shownPixelSize() < 14);
        QVERIFY(wideValue->width() <= (220 - 8) / 2);
        // A long label wraps within its half.
        TilloraLabel *label = widgets[1]->labelWidget();
        // Two lines at least; two pixels less are allowed for rounding.
        QVERIFY(label->height() > AppTextStyles::body().lineHeightPx() * 2 - 2);
        QVERIFY(label->width() <= (220 - 8) / 2);
        // Balance: caption label at 600, value 16 x 1.5 = 24 px at 700 in its colour.
        QCOMPARE(widgets[2]->valueWidget()->textStyle().size, 24.0);
        QCOMPARE(widgets[2]->valueWidget()->textStyle().weight, 700);
        QCOMPARE(widgets[2]->valueWidget()->color(), QColor(0xFF16A34A));
        QCOMPARE(widgets[2]->labelWidget()->font().pixelSize(), 12);
    }

    // New totals show in the rows the list has; only other dividers build new rows.
    void detailsListRefillsItsRows()
    {
        QList<TilloraDocumentDetail> rows = {
            makeDetail(QStringLiteral("Subtotal"), QStringLiteral("1.00$"), std::nullopt, false,
                       true),
            makeDetail(QStringLiteral("Paid"), QStringLiteral("0.00$")),
        };
        TilloraDocumentDetailsList list(rows);
        showAt(list, 220, 300);
        // The row objects before any change. Comparing with them tells rows that were filled again
        // from rows that were rebuilt.
        const QList<TilloraDocumentDetailRow *> before = list.rowWidgets();
        const int oneLine = before[1]->labelWidget()->height();
        const int narrowValue = before[0]->valueWidget()->sizeHint().width();

        // A figure as wide as the one before shows in the row as it stands.
        const QRect placed = before[0]->geometry();
        // As many characters as "1.00$", with one digit in place of another, so the row has no
        // reason to lay itself out again.
        rows[0].value = QStringLiteral("2.00$");
        list.setRows(rows);
        settle();
        QCOMPARE(before[0]->valueWidget()->text(), QStringLiteral("2.00$"));
        QCOMPARE(before[0]->geometry(), placed);

        rows[0].value = QStringLiteral("1,234.00$");
        // Both rows change at once, in text, length and colour, but the dividers stay as they are,
        // so the rows are kept.
        rows[1].label = QStringLiteral("Paid by card, cash and the customer's account balance");
        rows[1].valueColor = QColor(0xFF16A34A);
        list.setRows(rows);
        settle();
        QCOMPARE(list.rowWidgets(), before);
        QCOMPARE(before[0]->valueWidget()->text(), QStringLiteral("1,234.00$"));
        // The hint has to grow with the text. One remembered from "1.00$" would leave too little
        // room for the new value.
        QVERIFY(before[0]->valueWidget()->sizeHint().width() > narrowValue);
        QCOMPARE(before[1]->labelWidget()->text(), rows[1].label);
        QCOMPARE(before[1]->valueWidget()->color(), QColor(0xFF16A34A));
        // The longer label wraps: the row grows.
        QVERIFY(before[1]->labelWidget()->height() > oneLine);

        // The divider goes away, so the list is made again and the rows are new objects.
        rows[0].dividerAfter = false;
        list.setRows(rows);
        settle();
        QVERIFY(list.dividers().isEmpty());
        QCOMPARE(list.rowWidgets().size(), 2);
        QVERIFY(list.rowWidgets().first() != before.first());
    }

    void partyAndNotesPanels()
    {
        SampleDocument doc;
        TilloraDocumentPartySummaryPanel::Fields fields;
        fields.name = QStringLiteral("Hodan Trading");
        // Shown without the blanks around it; the second contact line and the empty info line are
        // blank and leave no gap. What remains keeps its order: contact first, then info.
        fields.contactLine = QStringLiteral("  orders@hodan.example ");
        fields.secondContactLine = QStringLiteral("   ");
        fields.infoLines = {QStringLiteral("Main warehouse"), QString()};
        TilloraDocumentPartySummaryPanel party(fields);
        QCOMPARE(party.shownInfoLines(), (QStringList{QStringLiteral("orders@hodan.example"),
                                                      QStringLiteral("Main warehouse")}));
        QVERIFY(!party.editButton()); // no onEdit, no button

        // The panel works on the caller's document and keeps no text of its own.
        TilloraDocumentNotesPanel notes(&doc.notes, true,
                                        QStringLiteral("Add notes for this quotation..."));
        showAt(notes, 300, 200);
        QPlainTextEdit *edit = notes.field()->textEdit();
        QVERIFY(edit);
        QCOMPARE(edit->document(), &doc.notes);
        QCOMPARE(notes.field()->text(), QStringLiteral("Deliver before Friday."));
        // The cursor goes to the end first, or the typed words would land in front of the text.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, QStringLiteral(" Call first."));
        // The text lives in the caller's document.
        QCOMPARE(doc.notes.toPlainText(), QStringLiteral("Deliver before Friday. Call first."));
    }

    // --- themes, size, screenshots ---------------------------------------------------------

    void followsThePaletteLive()
    {
        SampleDocument doc;
        TilloraDocumentEditor editor(doc.inputs());
        showAt(editor, 1300);
        // Three pixels in from the corner lies in the 24 px page padding, where nothing but the
        // page background is painted.
        const QPoint corner(3, 3);
        QCOMPARE(editor.grab().toImage().pixelColor(corner), DocumentTheme::current().background);
        // The theme changes under an editor already on screen, with no new inputs; it has to
        // repaint from the new palette by itself.
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        settle();
        QVERIFY(DocumentTheme::current().dark);
        QCOMPARE(editor.grab().toImage().pixelColor(corner), DocumentTheme::current().background);
    }

    // The body's bar paints its handle itself: it looks as its style sheet would draw it, where
    // the page is scrolled to, as long as the page, in the theme's colour.
    void bodyBarLooksAsItsStyleSheetDrawsIt()
    {
        SampleDocument doc;
        // Forty rows make the table 46 + 40 x 52 = 2126 px high, far more than the 700 px window,
        // so the bar is needed.
        doc.rows = sampleRows(40);
        TilloraDocumentEditor editor(doc.inputs());
        showAt(editor, 1300, 700);
        auto *bar = editor.findChild<QScrollBar *>(QStringLiteral("documentEditorScrollBar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        // Draws an ordinary scroll bar with the same style sheet, size, range and position, and
        // counts the pixels that differ from the real one. The result is 0 for a match and -1 if
        // the pictures differ in size.
        const auto sameAsStyleSheet = [bar]() -> int {
            QScrollBar reference(Qt::Vertical);
            reference.setStyleSheet(bar->styleSheet());
            reference.resize(bar->size());
            reference.setRange(bar->minimum(), bar->maximum());
            // The page step sets the length of the handle, the range and the value its place;
            // without all of them the two bars could not match.
            reference.setPageStep(bar->pageStep());
            reference.setValue(bar->value());
            // Both pictures in one format, so the channels can be compared one by one.
            const QImage want = reference.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage got = bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            if (want.size() != got.size()) return -1;
            int differing = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x) {
                    const QColor a = want.pixelColor(x, y);
                    const QColor b = got.pixelColor(x, y);
                    // A difference of up to 2 in a channel passes, which leaves room for rounding
                    // at smooth edges.
                    if (std::abs(a.red() - b.red()) > 2 || std::abs(a.green() - b.green()) > 2 ||
                        std::abs(a.blue() - b.blue()) > 2 || std::abs(a.alpha() - b.alpha()) > 2)
                        ++differing;
                }
            return differing;
        };
        // Its handle is drawn: some pixels differ from the groove.
        const QImage shown = bar->grab().toImage();
        // The page is at the top, so the handle covers the pixel near the top, and the one 3 px
        // above the bottom shows the groove. Without this check two empty bars would count as
        // equal.
        QVERIFY(shown.pixelColor(shown.width() / 2, 6) !=
                shown.pixelColor(shown.width() / 2, shown.height() - 3));
        QCOMPARE(sameAsStyleSheet(), 0);
        // Half-way down: the handle has to follow the value and not stay where it was first drawn.
        bar->setValue(bar->maximum() / 2);
        QCOMPARE(sameAsStyleSheet(), 0);
        // A longer page shortens the handle; a theme changes its colour.
        doc.rows = sampleRows(90);
        // 90 rows make a table of 46 + 90 x 52 = 4726 px. The range changes while the bar is on
        // screen and scrolled.
        editor.setInputs(doc.inputs());
        settle();
        QCOMPARE(sameAsStyleSheet(), 0);
        useAppearance(true);
        settle();
        QCOMPARE(sameAsStyleSheet(), 0);
    }

    void fiveHundredLinesAreOneTable()
    {
        SampleDocument doc;
        const QList<SampleDocument::Row> base = doc.rows;
        doc.rows.clear();
        for (int i = 0; i < 500; ++i) {
            SampleDocument::Row row = base[i % base.size()];
            // Ids run from 1 to 500, so the last line's tap can be told from any other that
            // repeats the same goods.
            row.id = i + 1;
            doc.rows.append(row);
        }
        TilloraDocumentEditor editor(doc.inputs());
        showAt(editor, 1300);
        DocumentDesktopLines *table = editor.itemsPanel()->table();
        // 26,046 px, all of it laid out at once inside the page's scroll area.
        QCOMPARE(table->height(), 46 + 500 * 52);
        // No widget per row.
        QVERIFY(table->findChildren<QWidget *>().size() < 20);
        // The wheel over the table scrolls the page.
        QScrollBar *scroll = editor.body()->verticalScrollBar();
        QCOMPARE(scroll->value(), 0);
        const QPoint over = table->cellRect(2, DocumentLinesModel::nameColumn).center();
        // One notch of an ordinary wheel, turned towards the user. It is sent to the table's
        // viewport, which must let it pass to the page, as the table has nothing to scroll.
        QWheelEvent wheel(over, table->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        QVERIFY(scroll->value() > 0);
        // The last line answers its tap like the first.
        scroll->setValue(scroll->maximum());
        settle();
        // Row 499 holds the line with id 500. Its rectangle lies some 26,000 px down in the
        // viewport, so hit-testing has to work that far from the top.
        clickAt(table->viewport(), table->cellRect(499, DocumentLinesModel::nameColumn).center());
        QCOMPARE(doc.log, QStringList{QStringLiteral("edit:500")});
        // Narrow: the list is one view as well.
        editor.resize(600, 900);
        settle();
        // Lines of one height, stacked without gaps: the list is as high as their sum and scrolls
        // with the page like the table.
        QCOMPARE(editor.itemsPanel()->list()->height(),
                 500 * editor.itemsPanel()->list()->lineHeight());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("form");
        // 3 widths x 2 themes x 4 forms give 24 pictures. The widths fall one into each page
        // layout: compact below 720, details button below 1440, and the rail above.
        for (const int width : {600, 1100, 1600})
            for (const bool dark : {false, true})
                for (const Form form :
                     {Form::standard, Form::compact, Form::navigation, Form::conceptBar})
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1 %2 %3")
                                       .arg(width)
                                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                       .arg(formName(form))))
                        << width << dark << int(form);
    }

    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(int, form);
        // Set before the editor is built, so the first paint is already in the right palette.
        useAppearance(dark);
        SampleDocument doc;
        TilloraDocumentEditorInputs in = doc.inputs(Form(form));
        in.sideSections = doc.sections();
        // The compact form also takes the less usual choices, striped rows and the legacy narrow
        // list, so the set of pictures covers them without more rows.
        in.stripedRows = Form(form) == Form::compact;
        in.cardMobileLines = Form(form) != Form::compact;
        in.itemsFooter = new QLabel(QStringLiteral("Subtotal 311.50$   ·   Total 296.06$"));
        if (Form(form) == Form::navigation) in.addItemInHeader = true;
        TilloraDocumentEditor editor(in);
        showAt(editor, width, 900);
        const QString name = QStringLiteral("doc_editor_%1_%2_%3")
                                 .arg(width)
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(formName(Form(form)));
        // An empty result means that no file was saved. The picture itself is not compared with
        // anything here.
        QVERIFY(!saveScreenshot(&editor, name).isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output is included at the end, after
// the class; without it the test slots could not be found and run.
MIRVANTO_TEST_MAIN(TestDocumentEditor)
#include "tst_document_editor.moc"
