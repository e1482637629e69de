/*
 * Edits a private copy of a table's text scale and column visibility, and holds the rules for
 * those values. The smaller and larger buttons, the slider, the chips and "Reset" change `m_value`
 * and then call refresh(), which writes the whole state back to the controls. The bucket switch
 * writes its flag directly, since no other control shows it. Because refresh() sets controls from
 * code, signals that would run a change handler again have to be blocked or not listened to.
 * "Apply" only accepts the dialog; the result is then read through value().
 */
#include "features/admin/daily_cash/daily_cash_table_view_dialog.h"

#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_switch.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace mirvanto {

using namespace daily_cash_ui;

// The first entry with the key decides. setVisible() changes that same first entry, so the two
// agree even if a key is listed twice.
bool DailyCashTableView::isVisible(const QString &key) const
{
    for (const auto &[k, on] : columns) {
        if (k == key) return on;
    }
    return true;
}

// A listed key is changed in place, which keeps the display order. An unlisted one goes to the
// end: hiding it for the first time appends {key, false}, and showing it again leaves the entry
// there, so operator== still tells this view from one without the entry.
void DailyCashTableView::setVisible(const QString &key, bool visible)
{
    for (auto &entry : columns) {
        if (entry.first == key) {
            entry.second = visible;
            return;
        }
    }
    columns.append({key, visible});
}

double DailyCashTableView::clampScale(double scale)
{
    // NaN and both infinities go to normal size, so an infinite scale gives 1.0 and not the upper
    // bound.
    if (!std::isfinite(scale)) return 1.0;
    // Steps of a tenth, so repeated presses land on 0.8 and 1.4 exactly.
    return std::round(qBound(kMinScale, scale, kMaxScale) * 100.0) / 100.0;
}

// Rounds instead of cutting, because 1.15 * 100 is slightly under 115 in binary and would read as
// 114%.
QString DailyCashTableView::percentText(double scale)
{
    return QString::number(qRound(scale * 100.0)) + QLatin1Char('%');
}

DailyCashTableViewDialog::DailyCashTableViewDialog(QWidget *context, const QString &title,
                                                   QList<Chip> chips, DailyCashTableView value,
                                                   DailyCashTableView defaults, bool offerBuckets,
                                                   QSize maxSize)
    : TitledCard(context, QStringLiteral("dailyCashTableView"), title, maxSize.width())
    , m_chips(std::move(chips))
    , m_value(std::move(value))
    , m_defaults(std::move(defaults))
{
    // Replaces the limit TitledCard has just set, which bounds only the width by a fixed figure.
    // With a `maxSize` of 480 x 600 and 400 x 900 handed in, the card may be 368 x 600.
    setMaximumCardSize([maxSize](const QSize &w) {
        return QSize(qMin(maxSize.width(), w.width() - 32),
                     qMin(maxSize.height(), w.height() - 48));
    });
    auto *body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    col->addWidget(label(QStringLiteral("Font size"), 13, 600, {}, body));
    auto *sizeRow = new QHBoxLayout;
    // Neither step button checks the ends itself: setScale() clamps, so a press at 0.8 asks for
    // 0.7 and stays at 0.8.
    auto *smaller = new TilloraIconButton(
        QStringLiteral("remove"), QStringLiteral("Smaller"),
        [this] { setScale(m_value.fontScale - 0.1); }, body);
    smaller->setObjectName(QStringLiteral("tableViewSmaller"));
    m_slider = new QSlider(Qt::Horizontal, body);
    m_slider->setObjectName(QStringLiteral("tableViewSlider"));
    // The slider works in whole tenths, so 8 to 14 stands for kMinScale to kMaxScale; change them
    // together.
    m_slider->setRange(8, 14);
    m_slider->setPageStep(1);
    // Connected after setRange() on purpose. A new slider stands at 0, so the range moves it to 8
    // and emits valueChanged; a handler already in place would overwrite the given scale with 0.8
    // and reach refresh() before `m_percent` exists. The test leaves a finer scale alone: 0.86
    // already shows as 9, so a 9 does not turn it into 0.9.
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (qRound(m_value.fontScale * 10) != v) setScale(v / 10.0);
    });
    auto *larger = new TilloraIconButton(
        QStringLiteral("add"), QStringLiteral("Larger"),
        [this] { setScale(m_value.fontScale + 0.1); }, body);
    larger->setObjectName(QStringLiteral("tableViewLarger"));
    m_percent = label(QString(), 13, 600, {}, body);
    m_percent->setObjectName(QStringLiteral("tableViewPercent"));
    m_percent->setMinimumWidth(44);
    sizeRow->addWidget(smaller);
    sizeRow->addWidget(m_slider, 1);
    sizeRow->addWidget(larger);
    sizeRow->addWidget(m_percent);
    col->addLayout(sizeRow);

    col->addWidget(label(QStringLiteral("Visible columns (desktop)"), 13, 600, {}, body));
    auto *chipBox = new QWidget(body);
    auto *flow = new TilloraFlowLayout(chipBox, 6);
    // The chips' sheet reads the theme when it is set, and again after a switch.
    const auto chipSheet = [] {
        // The checked fill is the primary colour at alpha 40 of 255. css() writes the alpha into
        // the colour, so it reaches the sheet.
        const QColor primary = ThemeController::palette().primary;
        return QStringLiteral(
                   "QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px "
                   "12px; background: transparent; color: %2; }"
                   "QPushButton:checked { background: %3; border-color: %4; }")
            .arg(css(OperationsThemeColors::operationsBorder()),
                 css(OperationsThemeColors::operationsText()),
                 css(QColor(primary.red(), primary.green(), primary.blue(), 40)), css(primary));
    };
    // Buttons are appended in the order of `m_chips`; refresh() pairs the two lists by index, so
    // neither may be filtered or sorted alone.
    for (const Chip &chip : m_chips) {
        auto *b = new QPushButton(chip.label, chipBox);
        b->setObjectName(QStringLiteral("tableViewChip_") + chip.key);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        module_kit::themedSheet(b, chipSheet);
        // Listens to clicked and not toggled: setChecked() in refresh() emits toggled only, so it
        // cannot flip the column back. The key is copied into the handler because it outlives the
        // loop.
        connect(b, &QPushButton::clicked, this, [this, key = chip.key] { toggle(key); });
        flow->addWidget(b);
        m_chipButtons << b;
    }
    col->addWidget(chipBox);

    // Without this block `m_bucketSwitch` stays null, and the flag keeps the value passed in
    // unless "Reset" copies the default.
    if (offerBuckets) {
        auto *switchRow = new QHBoxLayout;
        switchRow->addWidget(label(QStringLiteral("Show bucket columns"), 13, 500, {}, body), 1);
        m_bucketSwitch = new TilloraSwitch(m_value.bucketsVisible, body);
        m_bucketSwitch->setObjectName(QStringLiteral("tableViewBuckets"));
        connect(m_bucketSwitch, &QAbstractButton::toggled, this,
                [this](bool on) { m_value.bucketsVisible = on; });
        switchRow->addWidget(m_bucketSwitch);
        col->addLayout(switchRow);
    }
    col->addStretch(1);
    // As high as its settings up to the card's limit, scrolling only past that; the card shows
    // through (the view's own ground is the page's, darker than a dark card).
    auto *scroll = new TilloraFitScrollArea(body, card());
    scroll->setObjectName(QStringLiteral("tableViewScroll"));
    column()->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *resetButton = new TilloraButton(
        QStringLiteral("Reset"), [this] { reset(); }, TilloraButtonVariant::outline, QString(),
        card());
    resetButton->setObjectName(QStringLiteral("tableViewReset"));
    auto *apply = new TilloraButton(
        QStringLiteral("Apply"), [this] { accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), card());
    apply->setObjectName(QStringLiteral("tableViewApply"));
    actions->addWidget(resetButton);
    actions->addWidget(apply);
    column()->addLayout(actions);
    // Gives the controls their first state from `m_value`; it has to come after all of them are
    // built.
    refresh();
}

void DailyCashTableViewDialog::setScale(double scale)
{
    m_value.fontScale = DailyCashTableView::clampScale(scale);
    refresh();
}

// The new state comes from `m_value`, not from the button, so a call from code works like a click.
void DailyCashTableViewDialog::toggle(const QString &key)
{
    m_value.setVisible(key, !m_value.isVisible(key));
    refresh();
}

void DailyCashTableViewDialog::reset()
{
    m_value = m_defaults;
    refresh();
}

// One-way, from `m_value` to the controls. The slider shows the nearest tenth while the label
// shows the stored scale: 0.86 puts the slider at 9 and the label at 86%.
void DailyCashTableViewDialog::refresh()
{
    // Without the blocker setValue() would run the slider's handler in the middle of the refresh.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(qRound(m_value.fontScale * 10));
    m_percent->setText(DailyCashTableView::percentText(m_value.fontScale));
    for (int i = 0; i < m_chips.size(); ++i)
        m_chipButtons[i]->setChecked(m_value.isVisible(m_chips[i].key));
    if (m_bucketSwitch) {
        const QSignalBlocker b(m_bucketSwitch);
        m_bucketSwitch->setChecked(m_value.bucketsVisible);
    }
}

} // namespace mirvanto
