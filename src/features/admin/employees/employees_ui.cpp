/*
 * Builds the labels, pickers and panels that the employee tabs have in common, and swaps the
 * content of a scroll area. Each builder returns a new widget under the parent it is given and
 * keeps no state of its own. The pickers come in two steps: dropdown or employeeDropdown makes the
 * styled box, then showChoices gives it a model and fits its width and list layout to the number
 * of entries.
 */
#include "features/admin/employees/employees_ui.h"

#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_toasts.h"

#include <QComboBox>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirvanto::employees_ui {

TilloraLabel *title(const QString &text, int size, QWidget *parent)
{
    auto *label = new TilloraLabel(text, TilloraTextStyle{}.withSize(size).withWeight(600),
                                   TilloraLabel::onSurface(), parent);
    label->setWordWrap(true);
    return label;
}

TilloraLabel *muted(const QString &text, int size, QWidget *parent)
{
    auto *label = new TilloraLabel(text, TilloraTextStyle{}.withSize(size).withWeight(400),
                                   TilloraLabel::onSurfaceVariant(), parent);
    label->setWordWrap(true);
    return label;
}

// The new box takes the field over as its child, whatever parent it had, so the field is deleted
// with the box.
QWidget *labelled(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(muted(caption, 12, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QComboBox *dropdown(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setMinimumHeight(40);
    // The width comes from a fixed count of characters, not from the entries, until showChoices
    // decides otherwise.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    styleTilloraInput(box, 14);
    return box;
}

namespace {
// Serves both as the largest count whose entries are still measured and as the number of entries
// laid out in one batch.
constexpr int kMeasuredChoices = 300;
constexpr int kLongNameLength = 28;
} // namespace

void showChoices(QComboBox *box, QAbstractItemModel *model)
{
    // Set before the model, so that the list's first layout of the new entries already measures
    // just one of them.
    if (auto *list = qobject_cast<QListView *>(box->view())) list->setUniformItemSizes(true);
    box->setModel(model);
    // A picker sized to its widest entry measures every entry: past a few hundred it takes the
    // width of a long name instead, so thousands of employees do not hold up the window.
    // Its list places the entries a batch an event-loop turn: its every layout (a new model,
    // and the style, font or palette changes a move to another parent brings) would place
    // thousands in one go.
    const auto fitEntries = [box, model] {
        // Exactly 300 entries are still measured; 301 take the fixed width and the batched layout.
        const bool many = model->rowCount() > kMeasuredChoices;
        box->setSizeAdjustPolicy(many ? QComboBox::AdjustToMinimumContentsLengthWithIcon
                                      : QComboBox::AdjustToContentsOnFirstShow);
        if (many) box->setMinimumContentsLength(kLongNameLength);
        if (auto *list = qobject_cast<QListView *>(box->view())) {
            list->setLayoutMode(many ? QListView::Batched : QListView::SinglePass);
            list->setBatchSize(kMeasuredChoices);
        }
    };
    // Run once for the rows the model has now, then after each reset, as a picker filled by a
    // later load may cross the limit either way. With box as the context, the connection ends when
    // the box is deleted.
    fitEntries();
    QObject::connect(model, &QAbstractItemModel::modelReset, box, fitEntries);
}

QComboBox *employeeDropdown(const QString &objectName, QWidget *parent)
{
    QComboBox *box = dropdown(objectName, parent);
    setTilloraInputLeadingIcon(box, QStringLiteral("person"));
    return box;
}

QWidget *noEmployeesPanel(const QString &objectName, QWidget *parent)
{
    auto *empty = new Panel(parent, 24);
    empty->setObjectName(objectName);
    auto *icon = new TilloraIcon(QStringLiteral("groups"), 32, true, empty);
    empty->layout()->addWidget(icon);
    empty->layout()->setAlignment(icon, Qt::AlignHCenter);
    auto *text = muted(QStringLiteral("No employees found."), 14, empty);
    text->setAlignment(Qt::AlignCenter);
    empty->layout()->addWidget(text);
    return empty;
}

// The old body is taken out first because setWidget would delete the one it replaces on the spot,
// along with the button whose handler may have led here.
void replaceBody(QScrollArea *area, QWidget *body)
{
    // Read before the body is taken out, since the bar's range follows the content and its value
    // would be lost with it.
    const int scroll = area->verticalScrollBar()->value();
    QWidget *old = area->takeWidget();
    area->setWidget(body);
    if (old) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The bar limits the value to its range, so a shorter body ends up at its own bottom.
    area->verticalScrollBar()->setValue(scroll);
}

void message(QWidget *context, const QString &text, bool error)
{
    if (error)
        showTilloraError(context, text);
    else
        showTilloraSuccess(context, text);
}

} // namespace mirvanto::employees_ui
