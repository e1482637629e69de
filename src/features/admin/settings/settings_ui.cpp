/*
 * Builds the shared parts of the settings sections: a base widget that rebuilds its content when
 * its width crosses a breakpoint, error displays, captioned inputs, detail tables and a file
 * picker. start() runs rebuild() and then the load; newBody() swaps the old content for an empty
 * column to fill, and resizeEvent() calls rebuild() again when the width band changes. The builder
 * functions hang their widgets on the parent passed in, so content built under a body goes away
 * with it.
 */
#include "features/admin/settings/settings_ui.h"

#include "core/theme/theme_controller.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroFuture>

namespace mirvanto::settings_ui {

namespace {

std::function<std::optional<PickedFile>(const QString &)> &testPicker()
{
    static std::function<std::optional<PickedFile>(const QString &)> pick;
    return pick;
}

} // namespace

RebuiltSection::RebuiltSection(const QString &objectName, QList<int> breakpoints, int maxWidth,
                               QWidget *parent)
    : QWidget(parent)
    , m_breakpoints(std::move(breakpoints))
{
    setObjectName(objectName);
    setMaximumWidth(maxWidth);
    // The outer layout must exist before newBody() runs, because replaceBody() adds each new body
    // to it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
}

// rebuild() is virtual, so it is called from here and not from the base constructor, where a
// section's override would not yet be reached.
void RebuiltSection::start(std::function<void()> load)
{
    rebuild();
    // The load waits for the event loop; with this as the timer's context, it is dropped if the
    // section is destroyed first.
    QTimer::singleShot(0, this, std::move(load));
}

QVBoxLayout *replaceBody(QWidget *owner, QWidget *&body, int spacing)
{
    if (body) {
        // The rebuild may have been set off by a button inside the old body, so deletion waits for
        // the event loop. Hiding it at once keeps it from taking up room while both bodies exist.
        // Pointers to its widgets must be replaced during the rebuild.
        body->hide();
        body->deleteLater();
    }
    body = new QWidget(owner);
    owner->layout()->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QVBoxLayout *RebuiltSection::newBody(int spacing)
{
    return replaceBody(this, m_body, spacing);
}

// Sets one bit for each breakpoint reached: with 600 and 900, a width of 599 gives 0, 600 gives 1
// and 900 gives 3.
int RebuiltSection::bandAt(int width) const
{
    int band = 0;
    for (qsizetype i = 0; i < m_breakpoints.size(); ++i)
        if (width >= m_breakpoints.at(i)) band |= 1 << i;
    return band;
}

void RebuiltSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Widened just past a breakpoint, the section keeps its narrower form: the wider one may
    // hide the page's scroll bar or show it, taking the width back across the point, and the
    // form would switch to and fro for ever. It widens once it is a scroll bar's width clear of
    // the point; narrowed, it changes at once.
    constexpr int kClear = 20;
    const int width = event->size().width();
    const int band = bandAt(width);
    if (band == m_band) return;
    const bool widened = width > event->oldSize().width();
    // With a breakpoint at 600, widening to 610 returns here, since 590 is still in the old band;
    // 620 goes on. m_band is left as it was, so the next resize tests again. A negative m_band
    // skips the wait.
    if (m_band >= 0 && widened && bandAt(width - kClear) != band) return;
    // Stored before rebuild(), so that a further resize within the same band does not rebuild
    // again.
    m_band = band;
    rebuild();
}

ErrorBox::ErrorBox(const QString &name, QWidget *parent)
    : Panel(parent, 10)
{
    setObjectName(name);
    const auto error = [] { return ThemeController::theme().scheme.error; };
    m_label =
        new TilloraLabel(QString(), TilloraTextStyle{}.withSize(13).withWeight(500), error, this);
    m_label->setWordWrap(true);
    layout()->addWidget(m_label);
    setBorderColor(Qt::transparent);
    // The label's colour is a function but the fill is a plain value, so setMessage() works it out
    // again to pick up a theme change.
    setFill(module_kit::fade(error(), 0.10));
    hide();
}

void ErrorBox::setMessage(const std::optional<QString> &message)
{
    m_label->setPlainText(message.value_or(QString()));
    setFill(module_kit::fade(ThemeController::theme().scheme.error, 0.10));
    // An empty string still shows the box, with no text; nullopt hides it.
    setVisible(message.has_value());
}

QString ErrorBox::message() const
{
    // isHidden() looks at the box's own state, so a message is reported even while a parent is not
    // yet shown.
    return isHidden() ? QString() : m_label->plainText();
}

QWidget *loadFailureLine(const QString &name, const QString &retryName, const QString &title,
                         const QString &reason, bool retrying, std::function<void()> retry,
                         QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(name);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new TilloraIcon(QStringLiteral("error_outline"), 20, false, line), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 13, 500, false, line));
    const QString why = reason.trimmed();
    if (!why.isEmpty() && why != title) texts->addWidget(text(why, 12, 400, true, line));
    row->addLayout(texts, 1);
    auto *button =
        new TilloraButton(QStringLiteral("Retry"), std::move(retry), TilloraButtonVariant::outline,
                          QStringLiteral("refresh"), line);
    button->setObjectName(retryName);
    button->setLoading(retrying);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return line;
}

TilloraLabel *text(const QString &value, int size, int weight, bool muted, QWidget *parent)
{
    return tilloraText(value, size, weight, muted, parent);
}

CaptionedCombo captionedCombo(const QString &caption, const QString &name, int maxVisibleItems,
                              QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(caption, 12, 400, true, box));
    auto *combo = new QComboBox(box);
    combo->setObjectName(name);
    combo->setMinimumHeight(40);
    combo->setMaxVisibleItems(maxVisibleItems);
    styleTilloraInput(combo, 14);
    column->addWidget(combo);
    return {box, combo};
}

TilloraLabel *coloured(const QString &value, int size, int weight,
                       const module_kit::KitColor &color, QWidget *parent)
{
    // The colour is captured by value because the label keeps the function after this call has
    // returned; a captured reference would dangle.
    auto *label = new TilloraLabel(
        value, TilloraTextStyle{}.withSize(size).withWeight(weight),
        [color] { return color.resolve(&module_kit::text); }, parent);
    label->setWordWrap(true);
    return label;
}

// column must not be null: it receives the panel's own layout, so rows the caller adds follow the
// title and subtitle.
QWidget *formBody(const QString &title, const QString &subtitle, QWidget *parent,
                  QVBoxLayout **column)
{
    auto *panel = new Panel(parent, 16);
    panel->setMaximumWidth(980);
    // Relies on Panel having a vertical box layout, as detailsTable() does; the cast does not
    // check it.
    auto *layout = static_cast<QVBoxLayout *>(panel->layout());
    auto *heading = text(title, 14, 600, false, panel);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(heading);
    layout->addSpacing(-10);
    layout->addWidget(text(subtitle, 12, 400, true, panel));
    *column = layout;
    return panel;
}

QWidget *detailsTable(const QString &objectName, const QList<DetailItem> &items, bool table,
                      const DetailsLook &look, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (table) {
        auto *frame = new Panel(box, 0);
        auto *grid = new QGridLayout;
        grid->setContentsMargins(12, 10, 12, 10);
        // A negative gap in look keeps the style's default spacing.
        if (look.columnGap >= 0) grid->setHorizontalSpacing(look.columnGap);
        grid->setVerticalSpacing(10);
        grid->addWidget(text(QStringLiteral("Field"), 12, 700, true, frame), 0, 0);
        grid->addWidget(text(QStringLiteral("Value"), 12, 700, true, frame), 0, 1);
        int row = 1;
        for (const DetailItem &item : items) {
            auto *label = new QWidget(frame);
            auto *line = new QHBoxLayout(label);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(new TilloraIcon(item.icon, look.tableIcon, true, label));
            line->addWidget(text(item.label, 13, look.labelWeight, false, label), 1);
            grid->addWidget(label, row, 0);
            auto *value = text(item.value, 13, look.valueWeight, false, frame);
            // The object name is prefix plus label, so "value" and "Email" give "valueEmail", in
            // the table and the cards alike; two items with one label would share a name.
            value->setObjectName(look.valueName + item.label);
            grid->addWidget(value, row, 1);
            ++row;
        }
        grid->setColumnStretch(0, look.labelStretch);
        grid->setColumnStretch(1, look.valueStretch);
        static_cast<QVBoxLayout *>(frame->layout())->addLayout(grid);
        column->addWidget(frame);
    } else {
        for (const DetailItem &item : items) {
            auto *card = new Panel(box, 10);
            auto *line = new QHBoxLayout;
            line->addWidget(new TilloraIcon(item.icon, look.cardIcon, true, card), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            if (look.cardTextGap >= 0) texts->setSpacing(look.cardTextGap);
            texts->addWidget(text(item.label, 13, 700, false, card));
            auto *value = text(item.value, look.cardValueSize, 400, true, card);
            value->setObjectName(look.valueName + item.label);
            texts->addWidget(value);
            line->addLayout(texts, 1);
            static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
            column->addWidget(card);
        }
    }
    return box;
}

QColor primary(double alpha)
{
    return module_kit::fade(tilloraPalette().primary, alpha);
}

QColor primaryRole()
{
    // A default argument is not part of a function's type, so primary itself does not fit where a
    // function without arguments is wanted; this one does.
    return primary();
}

QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, QString title, QString nameFilter)
{
    // An installed test picker answers straight away, with no dialog and no disk read here.
    if (testPicker()) co_return testPicker()(nameFilter);
    QCoro::Task<std::optional<QString>> picking = pickExistingFile(parent, title, nameFilter);
    const std::optional<QString> path = co_await picking;
    if (!path) co_return std::nullopt;
    // A backup can be large: read it off the GUI thread.
    const auto read = [](const QString &file) {
        QFile f(file);
        // A file that cannot be opened gives empty bytes and still a PickedFile; nullopt from the
        // dialog path means no file was chosen.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QFuture<QByteArray> reading = QtConcurrent::run(read, *path);
    QByteArray bytes = co_await reading;
    co_return PickedFile{std::move(bytes), QFileInfo(*path).fileName()};
}

void setFilePickerForTests(std::function<std::optional<PickedFile>(const QString &filter)> pick)
{
    // Passing an empty function brings the real dialog back.
    testPicker() = std::move(pick);
}

} // namespace mirvanto::settings_ui
