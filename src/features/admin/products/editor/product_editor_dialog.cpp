/*
 * Builds and runs a modal form for creating or editing a product. The constructor takes a set of
 * values and options, build() makes the fixed frame of title, scroll area and buttons, and
 * buildContent() fills the scroll area from m_values for the wide or narrow layout. Widgets hold
 * what the user types, so values() merges them back into m_values before a step that rebuilds the
 * content. save() validates that merged copy, sends the product and then its picture through
 * m_service, and emits saved() before closing. While m_saving is set, a second save and reject()
 * return at once.
 */
#include "features/admin/products/editor/product_editor_dialog.h"

#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/products/editor/product_barcode_card.h"
#include "features/admin/products/editor/product_editor_image_preview.h"
#include "features/admin/products/editor/product_editor_parts.h"
#include "features/admin/products/editor/product_image_preparation.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_theme_colors.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_toasts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using product_editor_ui::argbText;
using product_editor_ui::caption;
using product_editor_ui::discard;
using product_editor_ui::labelled;
using product_editor_ui::paintThemed;
using product_editor_ui::useDecimalKeys;

namespace {

QColor primaryColor()
{
    return ThemeController::palette().primary;
}

// A card in the products colours; a title (in the palette's primary colour) when given.
QWidget *section(const QString &title, const QString &icon, QWidget *parent, QVBoxLayout **body)
{
    // The style below selects by this object name, so the border and background apply to the card
    // and not to the labels and inputs placed inside it.
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("editorSection"));
    paintThemed(card, [] {
        return QStringLiteral("#editorSection{border:1px solid %1;border-radius:12px;"
                              "background:%2;}")
            .arg(argbText(ProductsThemeColors::border()), argbText(ProductsThemeColors::surface()));
    });
    *body = new QVBoxLayout(card);
    (*body)->setContentsMargins(14, 12, 14, 12);
    // With an empty title the card gets no header row at all, and the icon is then ignored too.
    // The caller adds its own content to the layout handed back through body, which is set in both
    // cases.
    if (!title.isEmpty()) {
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        if (!icon.isEmpty()) {
            auto *glyph = new TilloraIcon(icon, 18, false, card);
            head->addWidget(glyph);
        }
        auto *label = new QLabel(title, card);
        paintThemed(label, [] {
            return QStringLiteral("font-weight:600;color:%1;border:none;")
                .arg(argbText(primaryColor()));
        });
        head->addWidget(label, 1);
        (*body)->addLayout(head);
    }
    return card;
}

// The strip of section names under the overview; the editor is one scrolling page, so the
// labels only orient the user.
QWidget *tabStrip(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("editorTabStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *strip = new QWidget(scroll);
    strip->setStyleSheet(QStringLiteral("background:transparent;"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(18);
    const QStringList labels{QStringLiteral("Overview"), QStringLiteral("UOM & Conversions"),
                             QStringLiteral("Pricing"), QStringLiteral("Stock"),
                             QStringLiteral("More Details")};
    for (int i = 0; i < labels.size(); ++i) {
        auto *label = new QLabel(labels[i], strip);
        // The flag is captured by value for each label, so the style function does not depend on
        // the loop counter. The first label takes the primary colour and an underline; one arg()
        // call fills both %1 places with that colour.
        paintThemed(label, [first = i == 0] {
            return first ? QStringLiteral("color:%1;font-weight:600;padding:6px 2px;"
                                          "border:none;border-bottom:2px solid %1;")
                               .arg(argbText(primaryColor()))
                         : QStringLiteral("color:%1;padding:6px 2px;border:none;")
                               .arg(argbText(ProductsThemeColors::text()));
        });
        row->addWidget(label);
    }
    row->addStretch();
    scroll->setWidget(strip);
    // Room for the names and, on a narrow editor, the scroll bar under them.
    scroll->setFixedHeight(strip->sizeHint().height() +
                           scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

QString friendly(std::exception_ptr error)
{
    return ProductDisplay::friendlyError(error);
}

// The dialog's title, painted with the palette's brand gradient.
class GradientTitle : public QWidget
{
public:
    // The font is kept in a member because the height set here and the drawing in paintEvent()
    // must measure with the same one. The text is painted by hand, so the accessible name is what
    // gives assistive tools the title.
    GradientTitle(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        m_font = font();
        m_font.setPixelSize(20);
        m_font.setWeight(QFont::Bold);
        setMinimumHeight(QFontMetrics(m_font).height() + 4);
        setAccessibleName(text);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(m_font);
        const QFontMetrics fm(m_font);
        // The gradient spans the text and not the whole widget, so a short title still shows the
        // full run of colours. Text 100 pixels wide in a 600 pixel widget gives a box of 102; in a
        // widget of 80 the box is 80 and the text is elided.
        const QRectF box(0, 0, std::min<double>(width(), fm.horizontalAdvance(m_text) + 2),
                         height());
        const auto &gradient = ThemeController::palette().brandGradient;
        QPen pen;
        // A gradient needs at least two colours to be drawn as one; with fewer the title falls
        // back to the plain primary colour.
        pen.setBrush(gradient.colors.size() >= 2 ? QBrush(gradient.toLinearGradient(box))
                                                 : QBrush(primaryColor()));
        p.setPen(pen);
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
};

} // namespace

ProductEditorDialog::ProductEditorDialog(ProductEditorValues values, Options options,
                                         QWidget *parent)
    : QDialog(parent)
    , m_values(std::move(values))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("productEditorDialog"));
    setWindowTitle(m_values.editingProductId ? QStringLiteral("Edit Product")
                                             : QStringLiteral("New Product"));
    setModal(true);
    // An explicit wide option fixes the layout for good: no event filter is installed and
    // m_wideFixed stops eventFilter() from switching. Otherwise the width of the parent's
    // top-level window decides, and that window is watched for resizing. m_wide has to be settled
    // before build(), which lays out the content by it.
    if (m_options.wide) {
        m_wide = *m_options.wide;
        m_wideFixed = true;
    } else if (parent) {
        m_wide = parent->window()->width() > kWideWindow;
        parent->window()->installEventFilter(this);
    }
    build();
}

// Follows the size of the window behind the dialog. Crossing kWideWindow switches the layout,
// while a resize that stays on the same side only adjusts the dialog's size. The event always goes
// on to the base class, so watching never swallows it. The switch is deferred to the event loop,
// so the content is not torn down inside the resize event, and having this as the timer's context
// drops the call if the dialog is destroyed first.
bool ProductEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_wideFixed && event->type() == QEvent::Resize && parentWidget() &&
        watched == parentWidget()->window()) {
        const bool wide = parentWidget()->window()->width() > kWideWindow;
        if (wide != m_wide)
            QTimer::singleShot(0, this, [this, wide] { setWide(wide); });
        else
            fitToWindow();
    }
    return QDialog::eventFilter(watched, event);
}

// The input starts out as a child of the dialog. Callers move it into the content or a box inside
// it, so that it belongs to the tree buildContent() replaces and does not stay behind on the
// dialog after a rebuild.
QLineEdit *ProductEditorDialog::addLine(const QString &objectName, const QString &text)
{
    auto *edit = new QLineEdit(text, this);
    edit->setObjectName(objectName);
    styleTilloraInput(edit);
    return edit;
}

// Registers a hidden message label and its input under one key, which is how showErrors() finds
// both. The key has to match the one validation reports, for example "price" for the sales price,
// whose label is then named error_price.
QLabel *ProductEditorDialog::errorLabel(const QString &key, QWidget *parent, QWidget *input)
{
    m_errorInputs.insert(key, input);
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("error_") + key);
    paintThemed(label, [] {
        return QStringLiteral("color:%1;font-size:11px;border:none;")
            .arg(theme_role::danger().name());
    });
    label->hide();
    m_errors.insert(key, label);
    return label;
}

void ProductEditorDialog::build()
{
    // The title row, the scroll area and the action buttons are made once and stay for the
    // dialog's lifetime. Only the widget inside the scroll area is replaced when the layout
    // changes, so m_scroll must exist before buildContent() is called.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto *titleRow = new QHBoxLayout;
    auto *title = new GradientTitle(windowTitle(), this);
    title->setObjectName(QStringLiteral("editorTitle"));
    titleRow->addWidget(title, 1);
    auto *closeIcon = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, this);
    closeIcon->setObjectName(QStringLiteral("editorCloseIcon"));
    m_closeIcon = closeIcon;
    titleRow->addWidget(closeIcon);
    outer->addLayout(titleRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("editorScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_close = new TilloraButton(
        QStringLiteral("Close"), [this] { reject(); }, TilloraButtonVariant::outline, {}, this);
    m_close->setObjectName(QStringLiteral("editorClose"));
    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), this);
    m_save->setObjectName(QStringLiteral("editorSave"));
    actions->addWidget(m_close);
    actions->addWidget(m_save);
    outer->addLayout(actions);

    buildContent();
    fitToWindow();
}

// Switches between the two layouts by building the content again. The typed values are collected
// first, because buildContent() discards the inputs and fills the new ones from m_values; without
// that step unsaved edits would be lost. A call for the layout already in use does nothing.
void ProductEditorDialog::setWide(bool wide)
{
    if (wide == m_wide) return;
    m_values = values();
    m_wide = wide;
    buildContent();
    fitToWindow();
}

// Sets the largest size the dialog may take and resizes it to that, with the starting height held
// to 860. In the wide layout a parent window of 1400 by 1010 gives a limit of 1040 by 949 and a
// size of 1040 by 860. The limit itself does not fall below 320 by 360, however small the window
// is.
void ProductEditorDialog::fitToWindow()
{
    const int maxWidth = m_wide ? 1040 : 820;
    // Used when there is no parent. The extra 48 pixels outweigh the 32 taken off below, so the
    // dialog gets its full maximum width.
    QSize area(maxWidth + 48, 900);
    if (parentWidget()) area = parentWidget()->window()->size();
    const int width = std::min(maxWidth, std::max(320, area.width() - 32));
    const int height = std::max(360, int(area.height() * 0.94));
    setMaximumSize(width, height);
    resize(width, std::min(height, 860));
}

// Replaces everything in the scroll area with new widgets filled from m_values. Callers that may
// have unsaved edits on screen must store values() in m_values first. The order inside matters:
// the old pointers are cleared before new widgets register themselves, and the picture and the
// busy state are applied last, when their widgets exist.
void ProductEditorDialog::buildContent()
{
    const QString currency = m_options.currencyLabel.trimmed();
    // Adds the currency to a price caption: "Sales" with the label "USD" becomes "Sales (USD)". A
    // label of spaces only was trimmed to nothing above and leaves the caption as it is.
    const auto inCurrency = [&currency](const QString &label) {
        return currency.isEmpty() ? label : label + QStringLiteral(" (") + currency + u')';
    };
    // These maps and pointers refer to widgets of the old content. refreshImage() treats a null
    // m_imagePreview as having no picture to update, so it does nothing until buildImagePanel()
    // has run again.
    m_errors.clear();
    m_errorInputs.clear();
    m_imagePanel = nullptr;
    m_imagePreview = nullptr;
    m_removeImage = nullptr;
    // takeWidget() hands ownership of the old content back to the caller, so it has to be disposed
    // of here. On the first build there is none and the step is skipped.
    if (QWidget *old = m_scroll->takeWidget()) discard(old);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("editorContent"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 4, 0);
    col->setSpacing(10);
    const int fieldWidth = 220;

    // Overview: fields, and the picture and barcode beside them (wide) or under them.
    QVBoxLayout *ov = nullptr;
    col->addWidget(section({}, {}, content, &ov));
    QBoxLayout *overview = m_wide ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                  : static_cast<QBoxLayout *>(new QVBoxLayout);
    overview->setSpacing(14);
    ov->addLayout(overview);
    auto *fields = new QVBoxLayout;
    fields->setSpacing(8);
    overview->addLayout(fields, 1);

    m_name = addLine(QStringLiteral("editorName"), m_values.name);
    m_name->setParent(content);
    styleTilloraInput(m_name, 16, 600);
    // The picture's placeholder initials come from the product name, so they are worked out again
    // on each edit. The signal is connected after the text was set, which keeps the initial fill
    // from triggering it.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refreshImage(); });
    fields->addLayout(labelled(QStringLiteral("Product name"), m_name, content,
                               errorLabel(QStringLiteral("name"), content, m_name)));

    auto *priceBox = new QWidget(content);
    m_price = addLine(QStringLiteral("editorPrice"), m_values.price);
    useDecimalKeys(m_price);
    m_price->setParent(priceBox);
    auto *priceCol = labelled(inCurrency(QStringLiteral("Sales")), m_price, priceBox,
                              errorLabel(QStringLiteral("price"), priceBox, m_price));
    priceCol->setContentsMargins(0, 0, 0, 0);
    priceBox->setLayout(priceCol);
    QWidget *costBox = nullptr;
    // Without the right to see costs there is no cost input and m_cost stays null. values() then
    // keeps the cost already held in m_values instead of reading one.
    m_cost = nullptr;
    if (m_options.canViewCost) {
        costBox = new QWidget(content);
        m_cost = addLine(QStringLiteral("editorCost"), m_values.cost);
        useDecimalKeys(m_cost);
        m_cost->setParent(costBox);
        auto *costCol = labelled(inCurrency(QStringLiteral("Cost")), m_cost, costBox,
                                 errorLabel(QStringLiteral("cost"), costBox, m_cost));
        costCol->setContentsMargins(0, 0, 0, 0);
        costBox->setLayout(costCol);
    }
    if (m_wide) {
        // Fixed-width fields side by side, wrapping when the row runs out.
        auto *pricesHost = new QWidget(content);
        auto *prices = new TilloraFlowLayout(pricesHost, 12);
        prices->setContentsMargins(0, 0, 0, 0);
        priceBox->setFixedWidth(fieldWidth);
        prices->addWidget(priceBox);
        if (costBox) {
            costBox->setFixedWidth(fieldWidth);
            prices->addWidget(costBox);
        }
        fields->addWidget(pricesHost);
    } else {
        fields->addWidget(priceBox);
        if (costBox) fields->addWidget(costBox);
    }

    // Category, SKU and the status box: one wrapping row when wide, one column otherwise.
    m_category = new QComboBox(content);
    m_category->setObjectName(QStringLiteral("editorCategory"));
    styleTilloraInput(m_category);
    // A product keeps its category even when the list does not hold it.
    const bool ownCategoryMissing =
        m_values.categoryId &&
        std::none_of(m_options.categories.begin(), m_options.categories.end(),
                     [this](const Category &c) { return c.id == *m_values.categoryId; });
    // The placeholder entry carries no data, so it can never be read back as a category id.
    // Disabling the box keeps the user from choosing it.
    if (m_options.categories.isEmpty() && !ownCategoryMissing) {
        m_category->addItem(QStringLiteral("No categories yet"));
        m_category->setEnabled(false);
    }
    // The product's own category goes in ahead of the listed ones so that findData() below can
    // select it. If its name is blank the id stands in, so id 12 shows as "Category #12".
    if (ownCategoryMissing) {
        const QString name = m_options.ownCategoryName.trimmed();
        m_category->addItem(name.isEmpty() ? QStringLiteral("Category #") +
                                                 QString::number(*m_values.categoryId)
                                           : name,
                            *m_values.categoryId);
    }
    for (const auto &c : m_options.categories)
        m_category->addItem(c.name, c.id);
    // A combo box selects its first entry by itself once one is added, so the index is always set
    // explicitly. For a product without a category, -1 leaves nothing selected and values() reads
    // that back as no category; otherwise a new product would silently get the first one.
    m_category->setCurrentIndex(m_values.categoryId ? m_category->findData(*m_values.categoryId)
                                                    : -1);
    auto *catBox = new QWidget(content);
    auto *catCol = labelled(QStringLiteral("Category"), m_category, catBox,
                            errorLabel(QStringLiteral("category"), catBox, m_category));
    catCol->setContentsMargins(0, 0, 0, 0);
    m_category->setParent(catBox);
    catBox->setLayout(catCol);
    auto *skuBox = new QWidget(content);
    m_sku = addLine(QStringLiteral("editorSku"), m_values.sku);
    m_sku->setParent(skuBox);
    auto *skuCol = labelled(QStringLiteral("SKU (optional)"), m_sku, skuBox);
    skuCol->setContentsMargins(0, 0, 0, 0);
    // SKU has no error label beneath it, unlike the category. The stretch takes up spare height so
    // that the input stays directly under its caption when the box is made taller than it needs.
    skuCol->addStretch();
    skuBox->setLayout(skuCol);

    auto *status = new QFrame(content);
    status->setObjectName(QStringLiteral("editorStatus"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(10, 4, 10, 4);
    auto *statusText = new QLabel(status);
    statusText->setObjectName(QStringLiteral("editorStatusText"));
    m_active = new TilloraSwitch(m_values.active, status, ProductsThemeColors::surfaceColors());
    m_active->setObjectName(QStringLiteral("editorActive"));
    m_active->setChecked(m_values.active);
    m_active->setToolTip(QStringLiteral("Active"));
    // Sets the text and both colours of the status box for one state. It receives the state as an
    // argument and captures its widgets by value, because it runs once below and again later from
    // the toggled signal.
    auto paintStatus = [status, statusText](bool on) {
        statusText->setText(on ? QStringLiteral("Active") : QStringLiteral("Inactive"));
        paintThemed(statusText, [on] {
            const QColor fg =
                on ? ProductsThemeColors::activeText() : ThemeController::theme().scheme.error;
            return QStringLiteral("color:%1;font-weight:600;border:none;background:transparent;")
                .arg(argbText(fg));
        });
        paintThemed(status, [on] {
            QColor bg = on ? theme_role::success() : ThemeController::theme().scheme.error;
            bg.setAlphaF(0.14);
            return QStringLiteral("#editorStatus{background:%1;border-radius:10px;}")
                .arg(argbText(bg));
        });
    };
    // The switch already had its state before the signal was connected, so no toggled signal
    // reports the starting value and the box has to be painted once by hand.
    paintStatus(m_values.active);
    connect(m_active, &QAbstractButton::toggled, this, paintStatus);
    statusRow->addWidget(statusText);
    statusRow->addWidget(m_active);

    if (m_wide) {
        auto *host = new QWidget(content);
        auto *flow = new TilloraFlowLayout(host, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        catBox->setFixedWidth(fieldWidth);
        skuBox->setFixedWidth(fieldWidth);
        flow->addWidget(catBox);
        flow->addWidget(skuBox);
        // In the wide row the status box stands beside captioned fields, so it is moved into a
        // column with a caption of its own. The narrow layout adds the bare box straight to the
        // form, aligned left so it does not stretch across.
        auto *statusBox = new QWidget(content);
        auto *statusCol = new QVBoxLayout(statusBox);
        statusCol->setContentsMargins(0, 0, 0, 0);
        statusCol->addWidget(caption(QStringLiteral("Status"), statusBox));
        status->setParent(statusBox);
        statusCol->addWidget(status);
        statusCol->addStretch();
        flow->addWidget(statusBox);
        fields->addWidget(host);
    } else {
        fields->addWidget(catBox);
        fields->addWidget(skuBox);
        fields->addWidget(status, 0, Qt::AlignLeft);
    }
    fields->addStretch();

    auto *mediaBox = new QWidget(content);
    auto *media = new QVBoxLayout(mediaBox);
    media->setContentsMargins(0, 0, 0, 0);
    media->setSpacing(10);
    if (m_wide) mediaBox->setFixedWidth(320);
    // Beside the fields the column is pinned to the top and keeps its fixed width; under them it
    // has no alignment, so it fills the available width.
    overview->addWidget(mediaBox, 0, m_wide ? Qt::AlignTop : Qt::Alignment());
    if (m_options.imagesEnabled) media->addWidget(buildImagePanel(mediaBox));
    m_barcode = new ProductBarcodeCard(mediaBox);
    m_barcode->setBarcode(m_values.barcode);
    media->addWidget(m_barcode);

    col->addWidget(tabStrip(content));

    // Product information.
    QVBoxLayout *info = nullptr;
    col->addWidget(
        section(QStringLiteral("Product Information"), QStringLiteral("list"), content, &info));
    m_description = new QPlainTextEdit(m_values.description, content);
    m_description->setObjectName(QStringLiteral("editorDescription"));
    styleTilloraInput(m_description);
    // Tall enough for three lines of text plus 16 pixels of room: with a line spacing of 18 the
    // height is 70. Longer descriptions scroll inside the field.
    m_description->setFixedHeight(3 * m_description->fontMetrics().lineSpacing() + 16);
    m_family = new QComboBox(content);
    m_family->setObjectName(QStringLiteral("editorFamily"));
    styleTilloraInput(m_family);
    for (const auto &f : ProductUnits::families())
        m_family->addItem(f.label, f.value);
    // findData() gives -1 for a family that is not in the list, and the maximum turns that into
    // the first entry so the box is never left blank.
    m_family->setCurrentIndex(std::max(0, m_family->findData(m_values.unitFamily)));
    m_baseUnit = new QComboBox(content);
    m_baseUnit->setObjectName(QStringLiteral("editorBaseUnit"));
    styleTilloraInput(m_baseUnit);
    m_minLevel = addLine(QStringLiteral("editorMinLevel"), m_values.minLevel);
    useDecimalKeys(m_minLevel);
    m_minLevel->setParent(content);
    m_reorder = addLine(QStringLiteral("editorReorder"), m_values.reorder);
    useDecimalKeys(m_reorder);
    m_reorder->setParent(content);
    auto *description = labelled(QStringLiteral("Description"), m_description, content);
    auto *family = labelled(QStringLiteral("Product type"), m_family, content);
    auto *baseUnit = labelled(QStringLiteral("Sales unit"), m_baseUnit, content);
    auto *minLevel = labelled(QStringLiteral("Minimum stock"), m_minLevel, content,
                              errorLabel(QStringLiteral("min_level"), content, m_minLevel));
    auto *reorder = labelled(QStringLiteral("Reorder level"), m_reorder, content,
                             errorLabel(QStringLiteral("reorder_point"), content, m_reorder));
    if (m_wide) {
        auto *split = new QHBoxLayout;
        split->setSpacing(14);
        auto *left = new QVBoxLayout;
        left->addLayout(description);
        auto *pair = new QHBoxLayout;
        pair->setSpacing(12);
        pair->addLayout(family, 1);
        pair->addLayout(baseUnit, 1);
        left->addLayout(pair);
        left->addStretch();
        split->addLayout(left, 1);
        auto *rightBox = new QWidget(content);
        rightBox->setFixedWidth(320);
        auto *right = new QVBoxLayout(rightBox);
        right->setContentsMargins(0, 0, 0, 0);
        right->addLayout(minLevel);
        right->addLayout(reorder);
        right->addStretch();
        split->addWidget(rightBox, 0, Qt::AlignTop);
        info->addLayout(split);
    } else {
        info->addLayout(description);
        info->addLayout(family);
        info->addLayout(baseUnit);
        info->addLayout(minLevel);
        info->addLayout(reorder);
    }
    // The base units are filled in before the two handlers below are connected, so this first fill
    // cannot set them off and reset the product's units. Later fills happen with the handlers
    // connected, which is what the m_updating check is for.
    refreshBaseUnits();
    connect(m_family, &QComboBox::currentIndexChanged, this, [this] {
        if (m_updating) return;
        // Typed unit rows are saved before the family changes anything. values() does not read the
        // family or sales unit boxes, so the new choice must be written to m_values here. The
        // family's default base unit then replaces the old one, the unit list is reset to it, and
        // only after that are the sales unit box and the rows drawn again.
        m_values = values();
        m_values.unitFamily = m_family->currentData().toString();
        const QString base = ProductUnits::defaultBaseForFamily(m_values.unitFamily);
        m_values.baseUnit = base;
        ProductUnits::resetBaseUnit(m_values.units, base);
        refreshBaseUnits();
        rebuildUnits();
    });
    connect(m_baseUnit, &QComboBox::currentIndexChanged, this, [this] {
        if (m_updating) return;
        // Same order as for the family: collect the edits, store the new base unit, adjust the
        // unit list, then redraw the rows. The family stays as it is, so the choices in the sales
        // unit box need no refresh.
        m_values = values();
        m_values.baseUnit = m_baseUnit->currentData().toString();
        ProductUnits::resetBaseUnit(m_values.units, m_values.baseUnit);
        rebuildUnits();
    });

    // Units.
    QVBoxLayout *units = nullptr;
    auto *unitsBox = section({}, {}, content, &units);
    unitsBox->setObjectName(QStringLiteral("editorSection"));
    auto *head = new QHBoxLayout;
    auto *unitsTitle = new QLabel(QStringLiteral("UOM & Conversions"), unitsBox);
    paintThemed(unitsTitle, [] {
        return QStringLiteral("font-weight:600;border:none;color:%1;")
            .arg(argbText(ProductsThemeColors::text()));
    });
    head->addWidget(unitsTitle, 1);
    auto *add = new TilloraButton(
        QStringLiteral("Add Unit"),
        [this] {
            // Collecting the rows first keeps what was typed in them, and nextUnit() then works
            // from the current list. The new unit has no row on screen until rebuildUnits() has
            // run.
            m_values = values();
            m_values.units.append(
                ProductUnits::nextUnit(m_values.units, m_values.unitFamily, m_values.baseUnit));
            rebuildUnits();
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), unitsBox);
    add->setObjectName(QStringLiteral("editorAddUnit"));
    head->addWidget(add);
    units->addLayout(head);
    m_unitsLayout = units;
    // The previous rows went away with the old content. Clearing the pointer before rebuildUnits()
    // keeps it from being taken for a container that still belongs to this content.
    m_unitRows = nullptr;
    col->addWidget(unitsBox);
    rebuildUnits();
    col->addStretch();

    // The scroll area becomes the owner of the content here; until now it had no parent. It is
    // handed over once its layout is complete.
    m_scroll->setWidget(content);
    refreshImage();
    // A layout switch can happen while a save is running, so the buttons are set from m_saving and
    // not simply enabled.
    setBusy(m_saving);
}

QWidget *ProductEditorDialog::buildImagePanel(QWidget *parent)
{
    m_imagePanel = new QWidget(parent);
    m_imagePanel->setObjectName(QStringLiteral("editorImagePanel"));
    QBoxLayout *layout = m_wide ? static_cast<QBoxLayout *>(new QVBoxLayout(m_imagePanel))
                                : static_cast<QBoxLayout *>(new QHBoxLayout(m_imagePanel));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_wide ? 10 : 12);
    // The wide layout stacks a preview of 218 above the buttons; the narrow one puts a preview of
    // 126 beside them to save height.
    m_imagePreview = new EditorImagePreview(m_wide ? 218 : 126, m_imagePanel);
    layout->addWidget(m_imagePreview, 0, m_wide ? Qt::AlignHCenter : Qt::AlignVCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto *choose = new TilloraButton(
        QStringLiteral("Choose"), [this] { pickImage(); }, TilloraButtonVariant::outline,
        QStringLiteral("image"), m_imagePanel);
    choose->setObjectName(QStringLiteral("editorChooseImage"));
    choose->setButtonHeight(34);
    m_removeImage = new TilloraButton(
        QStringLiteral("Remove"), [this] { removeImage(); }, TilloraButtonVariant::ghost,
        QStringLiteral("close"), m_imagePanel);
    m_removeImage->setObjectName(QStringLiteral("editorRemoveImage"));
    m_removeImage->setButtonHeight(34);
    buttons->addWidget(choose);
    buttons->addWidget(m_removeImage);
    buttons->addStretch();
    layout->addLayout(buttons, 1);
    return m_imagePanel;
}

// Returns a copy of m_values overlaid with what the inputs hold now. Whatever has no input here,
// such as the product id, the picked picture, the unit family and the base unit, comes from
// m_values unchanged. It reads the widgets without checking most of them, so it may be called only
// after buildContent() has made them.
ProductEditorValues ProductEditorDialog::values() const
{
    ProductEditorValues v = m_values;
    v.name = m_name->text();
    v.price = m_price->text();
    if (m_cost) v.cost = m_cost->text();
    v.sku = m_sku->text();
    v.barcode = m_barcode->barcode();
    v.description = m_description->toPlainText();
    v.minLevel = m_minLevel->text();
    v.reorder = m_reorder->text();
    v.active = m_active->isChecked();
    // No selection, and an entry without data, both give an invalid variant, which becomes no
    // category instead of id 0.
    const QVariant cat = m_category->currentData();
    v.categoryId = cat.isValid() ? std::optional<qint64>(cat.toLongLong()) : std::nullopt;
    QWidget *box = m_unitRows;
    // Rows are matched to units by position through their object names: the second unit reads
    // unitName_1, unitFactor_1 and so on. The rows on screen must therefore be in the same order
    // as m_values.units. A missing input leaves that value of the unit as it was, and without a
    // row container the units are returned unchanged.
    for (int i = 0; box && i < v.units.size(); ++i) {
        auto text = [&](const QString &name) -> std::optional<QString> {
            auto *e = box->findChild<QLineEdit *>(name.arg(i));
            return e ? std::optional(e->text()) : std::nullopt;
        };
        auto &d = v.units[i];
        if (auto t = text(QStringLiteral("unitName_%1"))) d.name = *t;
        if (auto t = text(QStringLiteral("unitFactor_%1"))) d.factor = *t;
        if (auto t = text(QStringLiteral("unitSale_%1"))) d.salePrice = *t;
        if (auto t = text(QStringLiteral("unitCost_%1"))) d.costPrice = *t;
        if (auto *s = box->findChild<QCheckBox *>(QStringLiteral("unitDefaultSale_%1").arg(i)))
            d.isDefaultSale = s->isChecked();
        if (auto *p = box->findChild<QCheckBox *>(QStringLiteral("unitDefaultPurchase_%1").arg(i)))
            d.isDefaultPurchase = p->isChecked();
    }
    return v;
}

// Gives the message shown for a key, or an empty string when there is none. It asks isHidden() and
// not isVisible(), because a label that was shown still counts as not visible while the dialog
// itself is not on screen.
QString ProductEditorDialog::fieldError(const QString &key) const
{
    const auto label = m_errors.value(key);
    return label && !label->isHidden() ? label->text() : QString();
}

// Replaces the messages of the previous check. All labels and input marks are cleared first, so a
// field that has been corrected loses its error, and an empty list leaves the form without any.
void ProductEditorDialog::showErrors(const QList<QPair<QString, QString>> &errors)
{
    for (const auto &label : m_errors)
        if (label) label->hide();
    for (const auto &input : m_errorInputs)
        setTilloraInputError(input, false);
    for (const auto &[key, text] : errors) {
        if (const auto label = m_errors.value(key)) {
            label->setText(text);
            label->show();
        }
        setTilloraInputError(m_errorInputs.value(key), true);
    }
}

void ProductEditorDialog::applyScannedBarcode(const QString &code)
{
    // Surrounding whitespace is cut off before the code reaches the card, so it becomes part of
    // neither the field nor the value read back by values().
    m_barcode->setBarcode(code.trimmed());
    Q_EMIT stateChanged();
}

// Hands the preview the picked bytes, the stored picture's address and the initials, taking the
// name from the input once there is one. A blank name uses the initials of "Product". The Remove
// button shows only while there is something to remove: picked bytes or an address that is not
// blank.
void ProductEditorDialog::refreshImage()
{
    if (!m_imagePreview) return;
    const QString name = m_name ? m_name->text().trimmed() : m_values.name.trimmed();
    const QString initials =
        ProductDisplay::initialsOf(name.isEmpty() ? QStringLiteral("Product") : name);
    m_imagePreview->set(m_values.pickedImageBytes, m_values.imageUrl, initials);
    const bool hasImage =
        m_values.pickedImageBytes || (m_values.imageUrl && !m_values.imageUrl->trimmed().isEmpty());
    if (m_removeImage) m_removeImage->setVisible(hasImage);
}

// Puts a picked picture into m_values, from where save() uploads it. It also withdraws an earlier
// removal, since the new picture replaces the old one. Nothing is sent until the form is saved.
void ProductEditorDialog::setPickedImage(const QByteArray &bytes, const QString &name)
{
    m_values = values();
    m_values.pickedImageBytes = bytes;
    m_values.pickedImageName = name;
    m_values.removeImage = false;
    refreshImage();
}

// Drops both the picked and the stored picture from the form. The flag makes save() clear the
// picture on the server; without it, a missing picture would just mean that nothing had changed.
void ProductEditorDialog::removeImage()
{
    m_values = values();
    m_values.pickedImageBytes.reset();
    m_values.pickedImageName.reset();
    m_values.imageUrl.reset();
    m_values.removeImage = true;
    refreshImage();
}

QCoro::Task<> ProductEditorDialog::pickImage()
{
    // The dialog can be destroyed while this coroutine waits for the file choice or the
    // preparation. The guarded pointer turns null in that case, and it is checked after each wait
    // before any member is used.
    QPointer self(this);
    QCoro::Task<std::optional<QString>> picking =
        pickExistingFile(this, QStringLiteral("Choose image"),
                         QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic)"));
    const std::optional<QString> path = co_await picking;
    if (!self || !path) co_return;
    QFile file(*path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // Empty data covers a file that cannot be opened, a failed read and a file with no content, so
    // all three end in the same message and the current picture stays.
    if (bytes.isEmpty()) {
        showTilloraError(this, QStringLiteral("Image file could not be read."));
        co_return;
    }
    // The input holds its own byte array, so moving it into the preparation leaves bytes intact
    // for the size comparison below. Only the last part of the path is passed on as the name:
    // "/pictures/cup.png" becomes "cup.png".
    ProductImageUploadInput input{bytes, QFileInfo(*path).fileName()};
    try {
        auto prepared = co_await ProductImagePreparation::prepareAsync(std::move(input));
        if (!self) co_return;
        if (prepared.optimized && prepared.bytes.size() < bytes.size())
            showTilloraWarning(this, QStringLiteral("Image optimized for upload."));
        setPickedImage(prepared.bytes, prepared.name);
    } catch (...) {
        if (self) showTilloraError(this, friendly(std::current_exception()));
    }
}

// Both close buttons come through here, and so do the Escape key and closing the window, because
// QDialog routes those to reject(). One check is therefore enough to keep the dialog open until
// the running save has ended.
void ProductEditorDialog::reject()
{
    if (m_saving) return; // not while a save runs
    QDialog::reject();
}

void ProductEditorDialog::setBusy(bool busy)
{
    if (m_save) m_save->setEnabled(!busy);
    if (m_close) m_close->setEnabled(!busy);
    if (m_closeIcon) m_closeIcon->setEnabled(!busy);
}

// Validates the form, creates or updates the product, then uploads or clears its picture. Success
// emits saved() and closes the dialog; an error shows a message and leaves the form open with its
// contents, ready for another try. After each wait the dialog may be gone, so self is checked
// before members are touched.
QCoro::Task<> ProductEditorDialog::save()
{
    if (m_saving) co_return;
    QPointer self(this);
    ProductEditorValues v = values();
    const auto errors = v.validate();
    showErrors(errors);
    if (!errors.isEmpty()) {
        Q_EMIT stateChanged();
        co_return;
    }
    // Set before the first wait, because the event loop runs during it and another click on Save
    // could otherwise start a second request.
    m_saving = true;
    setBusy(true);
    const QJsonObject body = v.body(m_options.canViewCost);
    const bool creating = !v.editingProductId.has_value();
    try {
        Product product;
        if (creating)
            product = co_await m_service.createProduct(body);
        else
            product = co_await m_service.updateProduct(*v.editingProductId, body);
        if (!self) co_return;
        // From here a retry must update this product, not create another one.
        m_values.editingProductId = product.id;
        // Stays set across attempts. If creating succeeds but the upload fails, the next click
        // finds an id, runs an update with creating false, and still reports the product as made
        // here.
        if (creating) m_createdHere = true;
        if (m_options.imagesEnabled) {
            // The picture needs the product's id, so it is sent only after the product itself was
            // stored. A picked picture takes precedence over removal, and with neither the
            // server's picture is left alone. Each call's answer replaces product, so saved()
            // carries the latest state.
            if (v.pickedImageBytes) {
                product = co_await m_service.uploadProductImage(
                    product.id, *v.pickedImageBytes,
                    v.pickedImageName.value_or(QStringLiteral("product.jpg")));
            } else if (v.removeImage) {
                product = co_await m_service.clearProductImage(product.id);
            }
        }
        if (!self) co_return;
        m_saving = false;
        // A product made here brings the list back to its first page, also after a retry.
        Q_EMIT saved(m_createdHere, product);
        accept();
        co_return;
    } catch (...) {
        // The request can also fail after the dialog was destroyed; then there is nobody to show
        // the message to, and no member may be touched.
        if (!self) co_return;
        showTilloraError(this, friendly(std::current_exception()));
    }
    // Reached only after an error. Save and the close buttons work again, and stateChanged() is
    // emitted here just as it is after a failed validation.
    m_saving = false;
    setBusy(false);
    Q_EMIT stateChanged();
}

} // namespace mirvanto
