/*
 * Shared building blocks for the expenses pages: an eliding label, page start and refresh wiring,
 * the monthly dialog and small layout helpers. A page calls startPage() once, which subscribes it
 * through followChanges(), draws it and then schedules its first load. Later currency, theme and
 * F5 events come back through the same render and reload callbacks. The callbacks run after these
 * functions return, so whatever they capture must live as long as the page.
 */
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
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto::expenses_ui {

namespace {} // namespace

ElidedLabel::ElidedLabel(const QString &text, int px, int weight,
                         const module_kit::KitColor &colour, QWidget *parent)
    : QLabel(parent)
    , m_full(text)
{
    QFont f = font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    setFont(f);
    module_kit::themedSheet(this, [colour] {
        return QStringLiteral("color: %1; background: transparent; border: none;")
            .arg(colour.resolve(&module_kit::text).name(QColor::HexArgb));
    });
    // A plain QLabel asks for at least the width of its text and would never be squeezed. The
    // small minimum and the Ignored policy let a layout make it narrower, which is what brings the
    // ellipsis into play.
    setMinimumWidth(16);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
    QLabel::setText(text);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The cut starts from m_full and not from the text on show, so a label that grows wider gets
    // its lost characters back.
    QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
}

QSize ElidedLabel::sizeHint() const
{
    // The width is measured on the full text, because the base hint would follow the shortened
    // one. The 2 px are slack against cutting text that just fits.
    return QSize(fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height());
}

void followChanges(QWidget *page, std::function<bool()> loading, std::function<void()> render,
                   std::function<void()> reload)
{
    QPointer<QWidget> guard(page);
    ExpensesCurrencyScope::watch(page, [guard, loading, render] {
        // The guard is tested before loading(), which may read a flag that belongs to the page.
        // While a load is running the redraw is skipped.
        if (guard && !loading()) render();
    });
    // Passing the page as context ends the connection when the page is destroyed. Unlike a
    // currency change, a theme change redraws during a load too.
    QObject::connect(ThemeController::instance(), &ThemeController::changed, page,
                     [render] { render(); });
    auto *refresh = new QShortcut(QKeySequence::Refresh, page);
    // The shortcut answers only while the focus is in the page or one of its children, so other
    // pages do not reload along with it.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(refresh, &QShortcut::activated, page, [reload] { reload(); });
}

// `loading` must point to a flag that lives as long as the page, as it is read again at each
// currency change. The flag is cleared before the first render, so a page that will not load is
// not drawn as loading.
void startPage(QWidget *page, bool allowed, bool *loading, std::function<void()> render,
               std::function<void()> load)
{
    followChanges(
        page, [loading] { return *loading; }, render, load);
    if (!allowed) *loading = false;
    render();
    if (allowed) QTimer::singleShot(0, page, std::move(load));
}

QCoro::Task<bool> runMonthlyDialog(QWidget *context, TilloraTitledDialog::Options options,
                                   QString dismiss, QStringList names,
                                   std::function<void(MonthlyDialog)> onSave)
{
    auto *close = new TilloraButton(dismiss, nullptr, TilloraButtonVariant::ghost);
    // value() gives an empty string for a missing entry, so a short `names` list is harmless.
    close->setObjectName(names.value(1));
    auto *save =
        new TilloraButton(QStringLiteral("Save Monthly"), nullptr, TilloraButtonVariant::primary);
    save->setObjectName(names.value(2));
    options.actions = {close, save};
    auto *dialog = new TilloraTitledDialog(context, options);
    dialog->setObjectName(names.value(0));
    // The parts are guarded pointers because a save can still be running when the dialog closes;
    // `onSave` should test them after each wait.
    MonthlyDialog parts;
    parts.dialog = dialog;
    parts.dismiss = close;
    parts.save = save;
    close->setOnPressed([dialogGuard = parts.dialog] {
        // A save can block closing by making the dialog not dismissible.
        if (dialogGuard && dialogGuard->isDismissible()) dialogGuard->reject();
    });
    // Pressing save does not close the dialog; `onSave` has to accept it, otherwise the result is
    // false.
    save->setOnPressed([parts, onSave = std::move(onSave)] { onSave(parts); });
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int result = co_await std::move(closing);
    co_return result == QDialog::Accepted;
}

QLabel *filterLabel(const QString &text, QWidget *parent)
{
    return label(text, 12, 700, module_kit::muted, parent);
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
        // The old body disappears at once but is deleted later, since the call may come from a
        // signal of one of its own children.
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
    // The local variable hides the function of the same name, hence the qualified call.
    auto *label = expenses_ui::label(caption, 12, 600, module_kit::muted);
    layout->addWidget(label);
    layout->addWidget(field);
    if (captionOut) *captionOut = label;
    return cell;
}

void placeFloating(QWidget *host, QWidget *button, int margin)
{
    if (!button) return;
    // The size must be settled before the position is worked out from it. In a host of 800 x 600,
    // a button of 140 x 48 with margin 16 lands at 644, 536. No layout holds the button, so a
    // resized host has to call this again.
    button->adjustSize();
    button->move(host->width() - button->width() - margin,
                 host->height() - button->height() - margin);
    button->raise();
    button->show();
}

QString errorText(std::exception_ptr error, const QString &fallback)
{
    QString text = tilloraErrorMessage(error, fallback);
    // Only one prefix at the very start is removed: "Exception: No stock" becomes "No stock".
    if (text.startsWith(QStringLiteral("Exception:")))
        text = text.mid(int(qstrlen("Exception:"))).trimmed();
    return text;
}

} // namespace mirvanto::expenses_ui
