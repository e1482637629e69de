#include "features/admin/expenses/expenses_ui.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/expenses/expenses_currency.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icons.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace mirvanto::expenses_ui {

namespace {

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
    QFont codeFont = balanceFont;
    codeFont.setWeight(QFont::DemiBold);
    if (row) codeFont.setPixelSize(12);
    p->save();
    if (row) {
        constexpr int kGlyph = 22;
        const QPixmap wallet = TilloraIcons::pixmap(QStringLiteral("account_balance_wallet"),
                                                    ThemeController::palette().primary, kGlyph);
        p->drawPixmap(QPoint(rect.left(), rect.top() + (rect.height() - kGlyph) / 2), wallet);
        rect.setLeft(rect.left() + kGlyph + 12);
    }
    const QFontMetrics codeMetrics(codeFont);
    const int codeWidth = code.isEmpty() ? 0 : codeMetrics.horizontalAdvance(code) + 12;
    const QRect texts = rect.adjusted(0, 0, -codeWidth, 0);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics balanceMetrics(balanceFont);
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
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint) return false;
        auto *box = static_cast<QComboBox *>(watched);
        QStylePainter p(box);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        if (box->view() && box->view()->isVisible()) option.state |= QStyle::State_On;
        p.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, box);
        if (box->currentIndex() >= 0)
            paintAccountEntry(&p, field.adjusted(4, 0, -4, 0), box->currentText(),
                              box->currentData(kAccountCodeRole).toString(), EntryLook::Closed);
        return true;
    }
};

} // namespace

QStringList accountEntryLines(const QString &text)
{
    const qsizetype at = text.indexOf(kEntrySeparator);
    if (at < 0) return {text};
    return {text.left(at), text.mid(at + kEntrySeparator.size())};
}

void showAccountEntries(QComboBox *box)
{
    if (!box) return;
    box->setItemDelegate(new AccountEntryDelegate(EntryLook::DropDown, kAccountEntryHeight, box));
    box->setMaxVisibleItems(kAccountListMaxHeight / kAccountEntryHeight);
    box->view()->setMaximumHeight(kAccountListMaxHeight);
    box->installEventFilter(new AccountFieldPainter(box));
    box->setMinimumHeight(48);
}

void showAccountRows(QAbstractItemView *view)
{
    if (!view) return;
    view->setItemDelegate(new AccountEntryDelegate(EntryLook::PickerRow, kAccountRowHeight, view));
}

ElidedLabel::ElidedLabel(const QString &text, int px, int weight, const QColor &colour,
                         QWidget *parent)
    : QLabel(parent)
    , m_full(text)
{
    QFont f = font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    setFont(f);
    setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                      .arg(colour.name(QColor::HexArgb)));
    setMinimumWidth(16);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
    QLabel::setText(text);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height());
}

void followChanges(QWidget *page, std::function<bool()> loading, std::function<void()> render,
                   std::function<void()> reload)
{
    QPointer<QWidget> guard(page);
    ExpensesCurrencyScope::watch(page, [guard, loading, render] {
        if (guard && !loading()) render();
    });
    QObject::connect(ThemeController::instance(), &ThemeController::changed, page,
                     [render] { render(); });
    auto *refresh = new QShortcut(QKeySequence::Refresh, page);
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(refresh, &QShortcut::activated, page, [reload] { reload(); });
}

QCoro::Task<bool> runMonthlyDialog(QWidget *context, TilloraTitledDialog::Options options,
                                   QString dismiss, QStringList names,
                                   std::function<void(MonthlyDialog)> onSave)
{
    auto *close = new TilloraButton(dismiss, nullptr, TilloraButtonVariant::ghost);
    close->setObjectName(names.value(1));
    auto *save =
        new TilloraButton(QStringLiteral("Save Monthly"), nullptr, TilloraButtonVariant::primary);
    save->setObjectName(names.value(2));
    options.actions = {close, save};
    auto *dialog = new TilloraTitledDialog(context, options);
    dialog->setObjectName(names.value(0));
    MonthlyDialog parts;
    parts.dialog = dialog;
    parts.dismiss = close;
    parts.save = save;
    close->setOnPressed([dialogGuard = parts.dialog] {
        if (dialogGuard && dialogGuard->isDismissible()) dialogGuard->reject();
    });
    save->setOnPressed([parts, onSave = std::move(onSave)] { onSave(parts); });
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int result = co_await std::move(closing);
    co_return result == QDialog::Accepted;
}

QLabel *filterLabel(const QString &text, QWidget *parent)
{
    return label(text, 12, 700, OperationsThemeColors::operationsMuted(), parent);
}

QWidget *unavailablePage(const QString &objectName, const QString &text)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *card = box(objectName, 12, {}, {}, page);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 18, 20, 18);
    inner->addWidget(label(text, 14, 600, {}, card));
    column->addStretch(1);
    column->addWidget(card, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

QScrollArea *transparentScroll(const QString &objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void replaceBody(QWidget *host, QWidget *&body, QWidget *next)
{
    if (body) {
        host->layout()->replaceWidget(body, next);
        body->hide();
        body->deleteLater();
    } else {
        host->layout()->addWidget(next);
    }
    next->show();
    body = next;
}

QWidget *captioned(const QString &caption, QWidget *field, QLabel **captionOut)
{
    auto *cell = new QWidget;
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *label = expenses_ui::label(caption, 12, 600, OperationsThemeColors::operationsMuted());
    layout->addWidget(label);
    layout->addWidget(field);
    if (captionOut) *captionOut = label;
    return cell;
}

void placeFloating(QWidget *host, QWidget *button, int margin)
{
    if (!button) return;
    button->adjustSize();
    button->move(host->width() - button->width() - margin,
                 host->height() - button->height() - margin);
    button->raise();
    button->show();
}

QString errorText(std::exception_ptr error, const QString &fallback)
{
    QString text = tilloraErrorMessage(error, fallback);
    if (text.startsWith(QStringLiteral("Exception:")))
        text = text.mid(int(qstrlen("Exception:"))).trimmed();
    return text;
}

} // namespace mirvanto::expenses_ui
