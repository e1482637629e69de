// Renders every control of the kit in the three appearances at a narrow and a wide window and
// saves the pictures (kit_<appearance>_<width>.png, dialogs in
// kit_<appearance>_<width>_dialogs.png) for a person to look at.

#include "shared/ui/tillora_app_loading_screen.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_dialog.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_popup_panel.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_table_cell.h"
#include "shared/ui/tillora_table_head.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_barcode_scan_field.h"
#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_date_field.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_date_range_field.h"
#include "shared/widgets/tillora_date_time_field.h"
#include "shared/widgets/tillora_sidebar.h"
#include "shared/widgets/tillora_user_profile_button.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace mirvanto;

namespace {

// Puts a title label above the content. The widgets are made without a parent. The layout is
// installed on the box, so addWidget gives them to it, and whoever places the returned box owns
// the whole section.
QWidget *section(const QString &title, QWidget *content)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TilloraLabel(title, AppTextStyles::subtitle().withWeight(600),
                                       TilloraLabel::onSurface()));
    column->addWidget(content);
    return box;
}

// Lays the widgets out in list order with a TilloraFlowLayout, which wraps them onto further rows
// when the width runs out. The height of the result therefore depends on its width, which is why
// gallery() asks the page's layout for a height at a given width instead of relying on the size
// hint alone.
QWidget *flow(std::initializer_list<QWidget *> widgets, int spacing = 10)
{
    auto *box = new QWidget;
    auto *layout = new TilloraFlowLayout(box, spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return box;
}

// Stacks the widgets in list order with no outer margin, so the surrounding Card alone sets the
// inset. The box becomes their parent, as in flow(), so a caller may nest the result of one helper
// inside another without keeping any pointer.
QWidget *columnOf(std::initializer_list<QWidget *> widgets, int spacing = 14)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return box;
}

// Builds one sample of each button variant and of the icon controls. The samples that need a state
// (loading, expanded, active, danger) are made first under a name, because that state is set by a
// call after construction. The rest are created in place. The "Disabled" button and the "Close"
// icon button get an empty std::function where the others get a lambda that does nothing, so they
// show a control that has no action at all.
QWidget *buttons()
{
    auto *loading = new TilloraButton(QStringLiteral("Saving"), [] {});
    loading->setLoading(true);
    auto *expanded = new TilloraButton(
        QStringLiteral("Approve invoice"), [] {}, TilloraButtonVariant::primary,
        QStringLiteral("task_alt"));
    expanded->setExpanded(true);
    auto *active =
        new TilloraIconButton(QStringLiteral("filter_list"), QStringLiteral("Filters"), [] {});
    active->setActive(true);
    auto *danger =
        new TilloraIconButton(QStringLiteral("delete_outline"), QStringLiteral("Delete"), [] {});
    danger->setDanger(true);
    return columnOf(
        {flow({new TilloraButton(
                   QStringLiteral("Save"), [] {}, TilloraButtonVariant::primary,
                   QStringLiteral("check")),
               new TilloraButton(
                   QStringLiteral("Export"), [] {}, TilloraButtonVariant::secondary,
                   QStringLiteral("file_download")),
               new TilloraButton(
                   QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline),
               new TilloraButton(
                   QStringLiteral("Delete"), [] {}, TilloraButtonVariant::danger,
                   QStringLiteral("delete_outline")),
               new TilloraButton(
                   QStringLiteral("More"), [] {}, TilloraButtonVariant::ghost),
               new TilloraButton(QStringLiteral("Disabled"), std::function<void()>{},
                                 TilloraButtonVariant::danger),
               loading}),
         expanded,
         flow({new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), [] {}),
               active, danger,
               new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Close"),
                                     std::function<void()>{}),
               new TilloraIcon(QStringLiteral("inventory_2"), 22),
               new TilloraIcon(QStringLiteral("info_outline"), 20, true)})});
}

// Shows text fields and select fields in their different states, two to a row. Each Options value
// is filled in before its field is constructed from it, while text and validation are applied to
// the finished field. The onTap handlers do nothing, as the gallery is only drawn and never
// tapped.
QWidget *fields()
{
    TilloraTextField::Options name;
    name.label = QStringLiteral("Customer name");
    auto *filled = new TilloraTextField(name);
    filled->setText(QStringLiteral("Amina Warsame"));
    TilloraTextField::Options search;
    search.hint = QStringLiteral("Search products");
    search.prefixIcon = new TilloraIcon(QStringLiteral("search"), 20, true);
    TilloraTextField::Options phone;
    phone.label = QStringLiteral("Phone");
    // Returns the message to show, or nullopt when the text is acceptable. The text is trimmed
    // first, so "   " counts as empty and gives "Phone is required", while " 063 " passes.
    phone.validator = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("Phone is required");
        return std::nullopt;
    };
    auto *error = new TilloraTextField(phone);
    // No text was set on this field, so the validator sees an empty string and returns its
    // message. Without this call the picture would have no sample of a field in error.
    error->validate();
    TilloraTextField::Options disabled;
    disabled.label = QStringLiteral("Reference");
    disabled.enabled = false;
    auto *off = new TilloraTextField(disabled);
    off->setText(QStringLiteral("INV-00042"));
    TilloraTextField::Options notes;
    notes.label = QStringLiteral("Notes");
    notes.minLines = 3;
    notes.maxLines = 5;
    auto *multi = new TilloraTextField(notes);
    multi->setText(QStringLiteral("Deliver before noon.\nCall on arrival."));

    TilloraSelectField::Options warehouse;
    warehouse.label = QStringLiteral("Warehouse");
    warehouse.value = QStringLiteral("Main store");
    warehouse.onTap = [] {};
    warehouse.prefixIcon = new TilloraIcon(QStringLiteral("warehouse"), 18, true);
    TilloraSelectField::Options account;
    account.label = QStringLiteral("Money account");
    account.value = QStringLiteral("Cash drawer");
    account.secondaryText = QStringLiteral("USD • Balance 1,240.00$");
    account.onTap = [] {};
    TilloraSelectField::Options session;
    session.label = QStringLiteral("Cash session");
    session.value = QStringLiteral("Choose a session");
    // The value here is a prompt and not a real choice. This flag is what tells the field so,
    // since the text alone looks like that of the other select fields.
    session.placeholder = true;
    session.onTap = [] {};
    TilloraSelectField::Options loading;
    loading.label = QStringLiteral("Customer");
    loading.value = QStringLiteral("Loading");
    loading.loading = true;
    loading.onTap = [] {};
    TilloraSelectField::Options off2;
    off2.label = QStringLiteral("Branch");
    off2.value = QStringLiteral("Hargeisa");
    off2.enabled = false;

    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(14);
    // The order of this list is the order in the picture, so a field inserted in the middle moves
    // all those after it.
    const QList<QWidget *> all{filled,
                               new TilloraTextField(search),
                               error,
                               off,
                               multi,
                               new TilloraSelectField(warehouse),
                               new TilloraSelectField(account),
                               new TilloraSelectField(session),
                               new TilloraSelectField(loading),
                               new TilloraSelectField(off2)};
    const int columns = 2;
    // Fills the grid row by row: the quotient gives the row and the remainder the column. The
    // session field, at index 7, lands in row 3, column 1, and the ten fields take five rows.
    for (int i = 0; i < all.size(); ++i)
        layout->addWidget(all.at(i), i / columns, i % columns);
    return grid;
}

// Shows the date controls filled, empty and locked, with a barcode field as the sixth cell. The
// dates are constants and not taken from the clock, so the pictures of two runs can be compared.
QWidget *dates()
{
    auto *date = new TilloraDateField(QStringLiteral("Due date"), QStringLiteral("Choose a date"),
                                      QDate(2025, 3, 5));
    auto *empty =
        new TilloraDateField(QStringLiteral("Delivery date"), QStringLiteral("Choose a date"));
    auto *stamp =
        new TilloraDateTimeField(QStringLiteral("Paid at"), QStringLiteral("Choose date and time"),
                                 QDateTime(QDate(2025, 3, 12), QTime(9, 30)));
    auto *range =
        new TilloraDateRangeField(QStringLiteral("Period"), QStringLiteral("Select date range"),
                                  TilloraDateRange{QDate(2025, 3, 1), QDate(2025, 3, 7)});
    auto *off = new TilloraDateField(QStringLiteral("Locked"), QStringLiteral("Choose a date"),
                                     QDate(2025, 1, 31));
    off->setFieldEnabled(false);
    TilloraBarcodeScanField::Options scan;
    scan.hint = QStringLiteral("Scan barcode");
    auto *barcode = new TilloraBarcodeScanField(scan);
    barcode->setText(QStringLiteral("5901234123457"));
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(14);
    const QList<QWidget *> all{date, empty, stamp, range, off, barcode};
    for (int i = 0; i < all.size(); ++i)
        layout->addWidget(all.at(i), i / 2, i % 2);
    return grid;
}

QWidget *loadingAndPeople()
{
    // Besides an ordinary 0.62 the bars get 1.7 and -0.2, which lie outside 0 to 1, and one gets
    // no value at all, so the picture also shows how the bar treats those inputs.
    auto *bars = columnOf({new TilloraLoadingBar(4, 0.62), new TilloraLoadingBar(3),
                           new TilloraLoadingBar(6, 1.7), new TilloraLoadingBar(2, -0.2)},
                          10);
    auto *panel = new TilloraLoadingPanel(QStringLiteral("Loading customers..."), 120);
    // Names of two, one and three words go through tilloraInitials. The last two avatars skip it
    // and get their text directly, one of them an empty string, to show the avatar with nothing to
    // write.
    auto *avatars =
        flow({new TilloraInitialsAvatar(tilloraInitials(QStringLiteral("Amina Warsame")), 44),
              new TilloraInitialsAvatar(tilloraInitials(QStringLiteral("Bashir")), 44),
              new TilloraInitialsAvatar(tilloraInitials(QStringLiteral("Hodan Ali Omar")), 44),
              new TilloraInitialsAvatar(QString(), 42),
              new TilloraInitialsAvatar(QStringLiteral("KD"), 32)});
    return columnOf({bars, panel, avatars});
}

// Builds a small table straight on a grid: heads in row 0, products below. Spacing and margins are
// zero so that the cells touch and read as one table. A column's head and cells are separate
// widgets, so their alignment must be set on both.
QWidget *table()
{
    auto *box = new QWidget;
    auto *layout = new QGridLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TilloraTableHead::Options numeric;
    numeric.numeric = true;
    numeric.centered = true;
    TilloraTableHead::Options centered;
    centered.centered = true;
    layout->addWidget(new TilloraTableHead(QStringLiteral("Product")), 0, 0);
    layout->addWidget(new TilloraTableHead(QStringLiteral("Unit"), centered), 0, 1);
    layout->addWidget(new TilloraTableHead(QStringLiteral("Amount"), numeric), 0, 2);
    const QStringList products{QStringLiteral("Rice 25 kg"), QStringLiteral("Sugar 50 kg"),
                               QStringLiteral("Cooking oil 5 L")};
    // Paired with products by index. The loop runs over products and reads amounts.at(r), so the
    // two lists must keep the same length.
    const QStringList amounts{QStringLiteral("34.50$"), QStringLiteral("61.00$"),
                              QStringLiteral("12.75$")};
    for (int r = 0; r < products.size(); ++r) {
        TilloraTableCell::Options left;
        left.onTap = [] {};
        TilloraTableCell::Options middle;
        middle.alignment = Qt::AlignCenter;
        TilloraTableCell::Options right;
        right.alignment = Qt::AlignRight | Qt::AlignVCenter;
        right.fontWeight = 600;
        // Only the second amount, 61.00$, gets a green of its own; the others pass an empty
        // optional, meaning no colour was chosen. The empty value is spelled with its full type
        // because the conditional needs a common type for both branches, which QColor and
        // std::nullopt do not have.
        right.color = r == 1 ? QColor(0xFF16A34A) : std::optional<QColor>();
        // Row 0 holds the heads, so product r goes in grid row r + 1: "Sugar 50 kg", at r = 1, is
        // in row 2.
        layout->addWidget(new TilloraTableCell(products.at(r), left), r + 1, 0);
        layout->addWidget(new TilloraTableCell(QStringLiteral("bag"), middle), r + 1, 1);
        layout->addWidget(new TilloraTableCell(amounts.at(r), right), r + 1, 2);
    }
    // Any spare width is shared 2:1:1, which gives the product names the largest part.
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(2, 1);
    return box;
}

// The page behind the cards. It reads the background colour at each paint and does not store it,
// so it draws with the theme in force at that moment.
class Page : public QWidget
{
public:
    Page() { setAutoFillBackground(false); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), OperationsThemeColors::operationsBackground());
    }
};

// A bordered, rounded surface around one section. The layout's margins keep the content clear of
// the border, and the colours are read from the theme at each paint.
class Card : public QWidget
{
public:
    explicit Card(QWidget *content)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 16, 18, 18);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(OperationsThemeColors::operationsSurface());
        p.setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
        // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts the
        // stroke on whole pixels inside the widget: at a width of 100 the path runs from 0.5 to
        // 99.5 and the line covers 0 to 1 and 99 to 100. Without the inset, half of the border
        // would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Assembles the page for one window width. From 1000 up, the sidebar stands to the left of the
// content and the last two cards share a row; below that everything is stacked, with the sidebar
// under the cards. Both branches add a TilloraSidebar, which gallery() later looks up to open its
// pop-ups.
QWidget *buildGallery(int width)
{
    auto *page = new Page;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const bool wide = width >= 1000;

    // The order matters: gallery() opens the pop-up of index 2, which is "Statements", the only
    // item with a child entry. Moving the items means changing that index too.
    QList<TilloraSidebarItem> items{
        {QStringLiteral("space_dashboard"), QStringLiteral("Dashboard"), [] {}, false, {}},
        {QStringLiteral("people_outline"), QStringLiteral("Customers"), [] {}, true, {}},
        {QStringLiteral("receipt_long"),
         QStringLiteral("Statements"),
         [] {},
         false,
         {{QString(), QStringLiteral("Aging"), [] {}, false, {}}}},
        {QStringLiteral("category"), QStringLiteral("Categories"), [] {}, false, {}},
        {QStringLiteral("settings"), QStringLiteral("Settings"), [] {}, false, {}},
    };
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(wide ? 28 : 14, 22, wide ? 28 : 14, 28);
    column->setSpacing(18);
    column->addWidget(new Card(section(QStringLiteral("Buttons and icons"), buttons())));
    column->addWidget(new Card(section(QStringLiteral("Fields"), fields())));
    column->addWidget(new Card(section(QStringLiteral("Dates and scanning"), dates())));
    if (wide) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(18);
        pair->addWidget(new Card(section(QStringLiteral("Loading and people"), loadingAndPeople())),
                        1);
        pair->addWidget(new Card(section(QStringLiteral("Table"), table())), 1);
        column->addLayout(pair);
    } else {
        column->addWidget(
            new Card(section(QStringLiteral("Loading and people"), loadingAndPeople())));
        column->addWidget(new Card(section(QStringLiteral("Table"), table())));
    }
    if (wide) {
        row->addWidget(new TilloraSidebar(items, QStringLiteral("Customers"), nullptr, true, 250));
        row->addWidget(content, 1);
    } else {
        auto *stack = new QVBoxLayout;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(content);
        auto *sidebar = new TilloraSidebar(items, QStringLiteral("Customers"), nullptr, false, 250);
        // In the stacked arrangement the sidebar has no window height to fill, so it gets a fixed
        // one.
        sidebar->setFixedHeight(560);
        stack->addWidget(sidebar, 0, Qt::AlignLeft);
        row->addLayout(stack, 1);
    }
    // Fixing the width keeps the layout from widening or narrowing the page, so the picture shows
    // the width that the test row names.
    page->setFixedWidth(width);
    return page;
}

// Uses show() and not exec(), which would block the test in the dialog's own event loop. The short
// wait lets pending layout and paint events run before the grab. The dialog is still visible on
// return, so the caller must hide or delete it.
QImage grabDialog(QDialog *dialog)
{
    dialog->show();
    QTest::qWait(30);
    return dialog->grab().toImage();
}

} // namespace

// Each data row applies a theme, builds the page, saves a picture of the window, then gathers the
// dialogs and pop-ups on a second sheet. No picture is compared with a stored one: the test fails
// only when the theme does not take effect, the window is not exposed or a picture cannot be
// saved.
class TestKitGallery : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    // Pins the calendar's idea of today, so the marked day does not move from run to run. It is
    // the day preselected in the date dialog and lies inside the range shown in the range dialog,
    // 4 to 18 March.
    void setUp() override { TilloraCalendar::setTodayForTests(QDate(2025, 3, 12)); }

private Q_SLOTS:
    // Gives seven rows: three appearances at two widths, then one with another palette. The widths
    // lie on either side of the 1000 at which buildGallery() changes its arrangement, so both
    // arrangements are drawn in each appearance.
    void gallery_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QString>("palette");
        QTest::addColumn<int>("width");
        for (const char *mode : {"light", "dark", "eye_comfort"}) {
            for (int width : {420, 1280})
                QTest::addRow("%s_%d", mode, width) << mode << "tillora_purple" << width;
        }
        // A palette whose primary is too light for white text on the light surface.
        QTest::addRow("light_emerald_1280") << "light"
                                            << "emerald_green" << 1280;
    }

    void gallery()
    {
        QFETCH(QString, appearance);
        QFETCH(QString, palette);
        QFETCH(int, width);
        // The theme must be in place before any widget is built, so that nothing is created with
        // the colours of the row before. The controller is shared between rows, which is why each
        // row applies its own theme.
        test::waitForTask(ThemeController::instance()->applyTheme(appearance, palette));
        // Only "dark" counts as dark; "eye_comfort" is expected to report false, like "light".
        QCOMPARE(ThemeController::isDark(), appearance == QStringLiteral("dark"));

        QWidget window;
        auto *page = buildGallery(width);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        // The flowing rows wrap at narrow widths: ask for the height at this width.
        const int height = page->layout()->hasHeightForWidth()
                               ? page->layout()->totalHeightForWidth(width)
                               : page->sizeHint().height();
        // Takes the larger of the two heights and leaves 80 pixels more: with 900 from the layout
        // and a hint of 1000, the window is made 1080 high.
        window.resize(width, std::max(height, page->sizeHint().height()) + 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The error toast and the snack bar are both raised before the wait below, so that they
        // appear in the window's picture along with the page.
        showTilloraError(
            &window,
            QStringLiteral("Unable to save the invoice. The server did not answer in time; "
                           "your changes are kept."),
            60000);
        showTilloraSnackBar(&window, tilloraSnackBar(QStringLiteral("Pro dashboard enabled.")));
        QTest::qWait(260); // the toast's entry animation
        // The emerald row has the same appearance and width as the row "light_1280". Its extra
        // word gives light_emerald_1280, without which one row would overwrite the pictures of the
        // other.
        const QString suffix = palette == QStringLiteral("tillora_purple")
                                   ? QStringLiteral("%1_%2").arg(appearance).arg(width)
                                   : QStringLiteral("%1_emerald_%2").arg(appearance).arg(width);
        // The window is captured here, before the pop-ups are opened and before it is resized for
        // the range dialog. An empty return value is taken as a failed save.
        QVERIFY(!test::saveScreenshot(&window, QStringLiteral("kit_") + suffix).isEmpty());

        // The dialogs and pop-ups, against a window of the same width.
        QList<QImage> shots;
        if (auto *sidebar = window.findChild<TilloraSidebar *>()) {
            // Each pop-up is grabbed while it is open and closed straight after, so it does not
            // stay over the window during the next steps.
            if (TilloraPopupPanel *popup = sidebar->openPopup(2)) {
                QTest::qWait(200);
                shots << popup->grab().toImage();
                popup->close();
            }
            TilloraPopupPanel *menu = sidebar->profileButton()->openMenu();
            QTest::qWait(30);
            shots << menu->grab().toImage();
            menu->close();
        }
        auto *confirm = new TilloraLoadingDialog(
            &window, QStringLiteral("Logging out"), QStringLiteral("Ending your session."),
            QStringLiteral("logout"), QStringLiteral("2 of 3"), 0.66);
        shots << grabDialog(confirm);
        delete confirm;
        // Declared after the window, so it is destroyed before it. The order matters for dialogs
        // on the stack: a QWidget parent that went first would delete its children itself. The
        // same holds for the range dialog below.
        TilloraDateDialog date(&window, QDate(2025, 3, 12), QDate(2020, 1, 1), QDate(2030, 12, 31));
        shots << grabDialog(&date);
        date.hide();
        TilloraDateRangeDialog range(&window,
                                     TilloraDateRange{QDate(2025, 3, 4), QDate(2025, 3, 18)},
                                     QDate(2020, 1, 1), QDate(2026, 12, 31),
                                     {{QStringLiteral("Period: Q1"),
                                       TilloraDateRange{QDate(2025, 1, 1), QDate(2025, 3, 31)}}});
        // The range dialog is fitted against the window, so the window is given its new height
        // first and the events of that resize are let through before refit() and the grab.
        window.resize(width, 900);
        QTest::qWait(20);
        range.refit();
        shots << grabDialog(&range);
        range.hide();
        auto *appLoading = new TilloraAppLoadingScreen(QStringLiteral("Starting Mirvanto..."));
        // The loading screen has no parent, so it is a window of its own and is deleted by hand
        // below. Its width is capped: 420 stays 420, while 1280 becomes 600.
        appLoading->resize(std::min(width, 600), 320);
        appLoading->show();
        QTest::qWait(20);
        shots << appLoading->grab().toImage();
        delete appLoading;

        int totalHeight = 0;
        int maxWidth = 0;
        for (const QImage &shot : shots) {
            // A shot taken on a high-density screen holds more pixels than its size on the sheet,
            // so the pixel size is divided by the ratio: 800 pixels at a ratio of 2 count as 400.
            // The 16 added is the gap below each shot.
            totalHeight += int(shot.height() / shot.devicePixelRatio()) + 16;
            maxWidth = std::max(maxWidth, int(shot.width() / shot.devicePixelRatio()));
        }
        // Leaves 16 pixels on every side. Shots 300 and 200 high give a total of 532 and a sheet
        // of 548; they are drawn at 16 and 332, and the second ends at 532.
        QImage sheet(QSize(maxWidth + 32, totalHeight + 16), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so the sheet must be filled before anything is drawn.
        // The theme's background also puts the shots on the colour they belong with.
        sheet.fill(OperationsThemeColors::operationsBackground());
        {
            // The painter lives in a block of its own so that it has finished with the sheet
            // before the sheet is saved.
            QPainter p(&sheet);
            int y = 16;
            for (const QImage &shot : shots) {
                p.drawImage(QPoint(16, y), shot);
                // Must advance by the same amount that was summed into totalHeight, or the last
                // shots would run off the sheet.
                y += int(shot.height() / shot.devicePixelRatio()) + 16;
            }
        }
        // The current directory is used when the variable is not set. mkpath creates missing
        // parent directories and accepts one that exists; QImage::save does not create directories
        // and would return false.
        const QString dir = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR", QDir::currentPath());
        QDir().mkpath(dir);
        QVERIFY(
            sheet.save(dir + QStringLiteral("/kit_") + suffix + QStringLiteral("_dialogs.png")));
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp;
// without it the class's meta-object code would be missing at link time.
MIRVANTO_TEST_MAIN(TestKitGallery)
#include "tst_kit_gallery.moc"
