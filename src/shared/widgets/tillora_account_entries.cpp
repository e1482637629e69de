/*
 * Draws money-account choices as two-line entries and runs the dialog that asks for one of them.
 * An entry travels as a single string in an item's display text, joined by entryText() and split
 * again by accountEntryLines(), with its currency code in a separate item role. One paint routine
 * serves every look: an item delegate calls it for drop-down and picker rows, and an event filter
 * calls it for the closed combo box, which a delegate does not paint. selectAccount() builds its
 * list from the same pieces, then suspends until the dialog closes and returns the row its click
 * handler stored.
 */
#include "shared/widgets/tillora_account_entries.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <memory>

namespace mirvanto::tillora_accounts {

namespace {

// Joining and splitting share this constant. The split takes the first occurrence, so an account
// name must not contain this sequence itself.
const QString kEntrySeparator = QStringLiteral("  \u00b7  ");

// How an account entry is drawn: the closed field's, the drop-down's or the account picker's.
enum class EntryLook { Closed, DropDown, PickerRow };

// Paints one account entry in `rect`: the name over the balance, the code at the right; a
// picker row leads with a wallet glyph in the theme's primary colour.
void paintAccountEntry(QPainter *p, QRect rect, const QString &text, const QString &code,
                       EntryLook look)
{
    const QStringList lines = accountEntryLines(text);
    const bool closed = look == EntryLook::Closed;
    const bool row = look == EntryLook::PickerRow;
    // 13 and 11 px in the list (14 and 11 in the picker); the closed field's 12.5 and 10.5 px
    // as points (3/4 px).
    QFont nameFont = p->font();
    // setPixelSize() takes whole numbers only, so the half pixels need a point size: 12.5 px
    // becomes 9.375 pt, and 10.5 px below becomes 7.875 pt.
    if (closed)
        nameFont.setPointSizeF(12.5 * 0.75);
    else
        nameFont.setPixelSize(row ? 14 : 13);
    nameFont.setWeight(QFont::DemiBold);
    QFont balanceFont = nameFont;
    balanceFont.setWeight(QFont::Normal);
    if (closed)
        balanceFont.setPointSizeF(10.5 * 0.75);
    else
        balanceFont.setPixelSize(11);
    // Starts from the balance font, so the code is as small as the balance (10.5 px closed, 11 px
    // in the drop-down) unless a picker row raises it to 12.
    QFont codeFont = balanceFont;
    codeFont.setWeight(QFont::DemiBold);
    if (row) codeFont.setPixelSize(12);
    // A view hands the same painter to one item after another, so the font and pen set here must
    // be put back by the restore() at the end.
    p->save();
    if (row) {
        constexpr int kGlyph = 22;
        const QPixmap wallet = TilloraIcons::pixmap(QStringLiteral("account_balance_wallet"),
                                                    ThemeController::palette().primary, kGlyph);
        p->drawPixmap(QPoint(rect.left(), rect.top() + (rect.height() - kGlyph) / 2), wallet);
        // Moves the text 34 px to the right: the 22 px glyph and a 12 px gap. Everything below
        // measures from this new left edge.
        rect.setLeft(rect.left() + kGlyph + 12);
    }
    const QFontMetrics codeMetrics(codeFont);
    // The 12 px keep the code clear of the texts. Without a code the column has no width and the
    // texts get the full line.
    const int codeWidth = code.isEmpty() ? 0 : codeMetrics.horizontalAdvance(code) + 12;
    const QRect texts = rect.adjusted(0, 0, -codeWidth, 0);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics balanceMetrics(balanceFont);
    // The block of one or two lines is centred as a whole, so a name without a balance sits in the
    // middle. With font heights of 17 and 14 the total is 33, and in a 58 px entry the name starts
    // 12 px down.
    const int total = nameMetrics.height() + (lines.size() > 1 ? balanceMetrics.height() + 2 : 0);
    int y = rect.top() + (rect.height() - total) / 2;
    p->setFont(nameFont);
    p->setPen(OperationsThemeColors::operationsText());
    p->drawText(QRect(texts.left(), y, texts.width(), nameMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(lines.value(0), Qt::ElideRight, texts.width()));
    y += nameMetrics.height() + 2;
    if (lines.size() > 1) {
        p->setFont(balanceFont);
        p->setPen(OperationsThemeColors::operationsMuted());
        p->drawText(QRect(texts.left(), y, texts.width(), balanceMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    balanceMetrics.elidedText(lines.value(1), Qt::ElideRight, texts.width()));
    }
    if (!code.isEmpty()) {
        p->setFont(codeFont);
        p->setPen(row ? OperationsThemeColors::operationsText()
                      : OperationsThemeColors::operationsMuted());
        // QRect::right() is the last pixel inside the rectangle, so the code column begins one
        // pixel after it.
        p->drawText(QRect(texts.right() + 1, rect.top(), codeWidth, rect.height()),
                    Qt::AlignRight | Qt::AlignVCenter, code);
    }
    p->restore();
}

class AccountEntryDelegate : public QStyledItemDelegate
{
public:
    AccountEntryDelegate(EntryLook look, int height, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_look(look)
        , m_height(height)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The style draws the item's background and its selected or hovered state from a copy with
        // text and icon emptied. Left in, the joined string would show underneath the entry
        // painted afterwards.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        paintAccountEntry(painter, option.rect.adjusted(12, 0, -12, 0),
                          index.data(Qt::DisplayRole).toString(),
                          index.data(kAccountCodeRole).toString(), m_look);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the width comes from the base class. The fixed height also reaches selectAccount(),
        // which reads it back through sizeHintForRow().
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_height);
    }

private:
    EntryLook m_look;
    int m_height;
};

// Draws the closed field: the frame and arrow of the box, the chosen entry inside.
class AccountFieldPainter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true for a paint event keeps the combo box from painting its own single-line text
    // over this; all other events pass through untouched.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint) return false;
        // The cast is unchecked, so this filter may only be installed on a QComboBox, as
        // showAccountEntries() does.
        auto *box = static_cast<QComboBox *>(watched);
        QStylePainter p(box);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        // Shows the box as open for as long as its list is visible.
        if (box->view() && box->view()->isVisible()) option.state |= QStyle::State_On;
        p.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, box);
        // With nothing chosen the index is -1 and just the empty frame and arrow are drawn.
        if (box->currentIndex() >= 0)
            paintAccountEntry(&p, field.adjusted(4, 0, -4, 0), box->currentText(),
                              box->currentData(kAccountCodeRole).toString(), EntryLook::Closed);
        return true;
    }
};

} // namespace

QString entryText(const QString &name, const QString &balanceLine)
{
    return balanceLine.isEmpty() ? name : name + kEntrySeparator + balanceLine;
}

QStringList accountEntryLines(const QString &text)
{
    // For "Main  ·  120.00" the separator is found at 4 and is 5 characters long, so the parts are
    // "Main" and the text from 9 on. Text without a separator comes back as one element, which the
    // painter takes as a name with no balance line.
    const qsizetype at = text.indexOf(kEntrySeparator);
    if (at < 0) return {text};
    return {text.left(at), text.mid(at + kEntrySeparator.size())};
}

void showAccountEntries(QComboBox *box)
{
    if (!box) return;
    box->setItemDelegate(new AccountEntryDelegate(EntryLook::DropDown, kAccountEntryHeight, box));
    // Whole-number division: 320 / 58 gives 5 full entries, 290 px. The view's own maximum height
    // then caps the list as well.
    box->setMaxVisibleItems(kAccountListMaxHeight / kAccountEntryHeight);
    box->view()->setMaximumHeight(kAccountListMaxHeight);
    box->installEventFilter(new AccountFieldPainter(box));
    box->setMinimumHeight(48);
}

void showAccountRows(QAbstractItemView *view)
{
    if (!view) return;
    // A view does not take ownership of its delegate, so the view is made its parent and deletes
    // it.
    view->setItemDelegate(new AccountEntryDelegate(EntryLook::PickerRow, kAccountRowHeight, view));
}

QCoro::Task<std::optional<int>> selectAccount(QWidget *context, QList<AccountLine> lines,
                                              QString dialogName, QString listName)
{
    auto *list = new QListWidget;
    list->setObjectName(listName);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Thin dividers between the lines.
    module_kit::themedSheet(list, [] {
        return QStringLiteral("QListWidget { background: transparent; }"
                              "QListWidget::item { border-bottom: 1px solid %1; }")
            .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb));
    });
    showAccountRows(list);
    for (const AccountLine &line : lines) {
        auto *item = new QListWidgetItem(entryText(line.name, line.balanceLine));
        item->setData(kAccountCodeRole, line.code);
        list->addItem(item);
    }
    // Six rows of 52 px give 6 * 53 = 318 px plus the frame. For an empty list the fallback height
    // has no effect, as it is multiplied by zero rows.
    const int shown = int(qMin(list->count(), 6));
    const int height = list->count() > 0 ? list->sizeHintForRow(0) : kAccountRowHeight;
    // Each line's divider takes a pixel of its own.
    list->setFixedHeight(shown * (height + 1) + 2 * list->frameWidth());
    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("Select Account");
    options.content = list;
    options.maxWidth = 460;
    auto *dialog = new TilloraTitledDialog(context, options);
    dialog->setObjectName(dialogName);
    // As wide as the window allows, up to its 460 px: never wider than a narrow window.
    dialog->setFillWidth(true);
    // Shared by the click handler and this coroutine, so the result can still be read if the
    // dialog is gone when the coroutine resumes. It stays empty unless a row is clicked.
    auto picked = std::make_shared<std::optional<int>>();
    // The row is stored before accept(), since closing the dialog is what lets the waiting
    // coroutine go on. Items were added in the order of `lines`, so the row number is also the
    // index there.
    QObject::connect(list, &QListWidget::itemClicked, dialog,
                     [dialog, list, picked](QListWidgetItem *item) {
                         *picked = list->row(item);
                         dialog->accept();
                     });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    co_return *picked;
}

} // namespace mirvanto::tillora_accounts
