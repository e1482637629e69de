/*
 * Builds the company profile part of the business settings page: a section with a summary card and
 * detail rows, and a dialog that edits the same data. The CompanyProfileValues object held by the
 * page is the shared state: the section reads it once while building, and the dialog fields write
 * into it as the user types or picks. Widgets do not watch that object, so a change that must show
 * elsewhere is followed by page->render(), a dialog refresh or both. Picking a logo and saving are
 * coroutines, and they check that the page still exists after each wait before touching it. Saving
 * sends the fields first and a newly picked logo second.
 */
#include "features/admin/settings/company_profile_section.h"

#include "core/network/image_cache.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/settings/business_settings_page.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/settings_colors.h"
#include "features/admin/settings/settings_ui.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using settings_ui::captionedCombo;
using settings_ui::text;

namespace {

// The upload tile's round frame: the surface-container colour at 45 % inside a 1 px outline.
class LogoCircle : public QWidget
{
public:
    explicit LogoCircle(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("imageUploadCircle"));
        setFixedSize(64, 64);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The scheme is read at each paint rather than kept in a member, so a repaint after a
        // theme change picks up the new colours.
        const TilloraColorScheme &scheme = ThemeController::theme().scheme;
        QColor fill = scheme.surfaceContainer;
        fill.setAlphaF(0.45);
        p.setBrush(fill);
        p.setPen(QPen(scheme.outline, 1));
        // A pen is centred on its path, so the ellipse is pulled in by half the 1 px pen: in the
        // 64 px widget it runs from 0.5 to 63.5 and the stroke covers 0 to 64. Without this the
        // outer half of the outline would be cut off at the edges.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// Scales to the largest size that fits a square without distortion, enlarging small images too:
// 200 x 100 at size 64 becomes 64 x 32. The result can therefore be smaller than the square on one
// side, which BusinessLogoAvatar::paintEvent evens out by centring. A null image comes back null.
QImage fitted(const QImage &image, int size)
{
    if (image.isNull()) return image;
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QWidget *iconTile(const QString &icon, QWidget *parent, int size = 40)
{
    return settings_ui::iconTile(icon, size, size / 2, settings_ui::primary(0.1),
                                 settings_ui::primary(0.18), parent);
}

// Field and Value rows from 680 px, one card per item below.
QWidget *detailsTable(const QList<BusinessDetailItem> &items, int width, QWidget *parent)
{
    // The width is a number given by the caller, not measured here, so the choice between table
    // and cards stays as it was built until the caller builds the table again.
    settings_ui::DetailsLook look;
    look.valueName = QStringLiteral("detailValue_");
    look.columnGap = 16;
    look.cardTextGap = 2;
    return settings_ui::detailsTable(QStringLiteral("businessDetailsTable"), items, width >= 680,
                                     look, parent);
}

// Icon, title and items are taken by value because the coroutine outlives the call: they have to
// stay valid in its frame while the dialog is open.
QCoro::Task<> showDetails(QWidget *context, QString icon, QString title,
                          QList<BusinessDetailItem> items)
{
    QPointer<QWidget> guard(context);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // 560 is below the 680 px limit in detailsTable, so the dialog shows cards, however wide the
    // page is.
    scroll->setWidget(detailsTable(items, 560, scroll));
    // Allows 70 px an item plus 40, up to 420: four items ask for 320, six would ask for 460 and
    // get 420. Longer lists scroll.
    scroll->setMinimumHeight(std::min(420, int(items.size()) * 70 + 40));
    column->addWidget(scroll);
    auto *close = new TilloraButton(QStringLiteral("Close"), nullptr);
    close->setObjectName(QStringLiteral("businessDetailsClose"));
    close->setVariant(TilloraButtonVariant::ghost);
    close->setToolTip(QStringLiteral("Close"));
    TilloraTitledDialog::Options o;
    o.title = title;
    o.icon = icon;
    o.content = content;
    o.actions = {close};
    o.maxWidth = 620;
    auto *dialog = new TilloraTitledDialog(context, o);
    dialog->setObjectName(QStringLiteral("businessDetailsDialog"));
    // Connected only now because the button has to exist first, to go into the options the dialog
    // is constructed from.
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
}

TilloraTextField *profileField(const QString &label, const QString &value, const QString &name,
                               std::function<void(const QString &)> onChange, QWidget *parent)
{
    TilloraTextField::Options o;
    o.label = label;
    auto *field = new TilloraTextField(o, parent);
    field->setObjectName(name);
    // Filled before the signal is connected, so putting in the starting value does not call
    // onChange and write back to the profile.
    field->setText(value);
    QObject::connect(field, &TilloraTextField::changed, parent, std::move(onChange));
    return field;
}

QWidget *profileSelect(const QString &label, const QStringList &values, const QStringList &labels,
                       const std::optional<QString> &current, const QString &name,
                       std::function<void(std::optional<QString>)> onChange, QWidget *parent)
{
    // Values are what gets stored and labels what the user reads, matched by index. A missing
    // label falls back to its value, so callers whose values are readable as they are pass an
    // empty label list.
    const auto captioned = captionedCombo(label, name, 9, parent);
    QWidget *box = captioned.box;
    QComboBox *combo = captioned.combo;
    for (int i = 0; i < values.size(); ++i)
        combo->addItem(labels.value(i, values.at(i)), values.at(i));
    // With no current value, or one that is not in the list, the index is -1 and the box shows no
    // selection instead of quietly showing the first entry as if it had been chosen.
    combo->setCurrentIndex(current ? combo->findData(*current) : -1);
    // QComboBox::activated fires for a choice by the user and not for setCurrentIndex, so
    // preselecting or redrawing does not count as an edit.
    QObject::connect(combo, &QComboBox::activated, box,
                     [combo, onChange = std::move(onChange)](int index) {
                         const QString v = combo->itemData(index).toString();
                         // An entry with empty data is reported as no value, so the profile holds
                         // nullopt for it rather than an empty string.
                         onChange(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
                     });
    return box;
}

} // namespace

// ---- Logo, ring, card, tile --------------------------------------------------------------

BusinessLogoAvatar::BusinessLogoAvatar(std::optional<QString> url, QByteArray bytes, int size,
                                       QWidget *parent, bool round)
    : QWidget(parent)
    , m_size(size)
    , m_round(round)
{
    setObjectName(QStringLiteral("businessLogo"));
    setFixedSize(size, size);
    // Picked bytes win over the stored address, so a newly chosen logo is previewed before it is
    // uploaded. When there are bytes the address is not tried, even if they do not decode; the
    // image is then null and nothing is drawn.
    if (!bytes.isEmpty()) {
        m_image = fitted(QImage::fromData(bytes), size);
    } else if (url && !url->trimmed().isEmpty()) {
        const QUrl address(url->trimmed());
        const QImage cached = ImageCache::instance().cached(address, QSize(size, size));
        // A cached image is used at once, so rebuilding the card does not flash an empty logo
        // while it loads.
        if (!cached.isNull()) {
            m_image = fitted(cached, size);
        } else {
            // The image can arrive after this avatar is gone, since the summary card and the
            // dialog replace their avatars when they are rebuilt. The guarded pointer turns a late
            // arrival into a no-op; a null image leaves the avatar as it was.
            QPointer<BusinessLogoAvatar> self(this);
            ImageCache::instance().fetch(address, QSize(size, size), this,
                                         [self, size](const QImage &image) {
                                             if (!self || image.isNull()) return;
                                             self->m_image = fitted(image, size);
                                             self->update();
                                         });
        }
    }
}

void BusinessLogoAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_round) {
        QPainterPath clip;
        clip.addEllipse(QRectF(rect()));
        p.setClipPath(clip);
    }
    // Must come before the background fill: with no image the widget has to stay see-through, so
    // the placeholder icon stacked under it in ImageUploadTile remains visible.
    if (m_image.isNull()) return;
    // Covers that placeholder once there is an image, which would otherwise show through
    // transparent pixels and beside a logo that is not square.
    if (m_round) p.fillRect(rect(), palette().window());
    // Centres the fitted image: one of 64 x 32 in a 64 px avatar is drawn at (0, 16).
    const QPoint at((width() - m_image.width()) / 2, (height() - m_image.height()) / 2);
    p.drawImage(at, m_image);
}

BusinessScoreRing::BusinessScoreRing(int score, QWidget *parent)
    : settings_ui::ScoreRing(score, caption(qBound(0, score, 100)), parent)
{
    setObjectName(QStringLiteral("businessScoreRing"));
}

// The limits are inclusive: 100 reads Complete, 65 to 99 Almost, and 64 or less Needs info.
QString BusinessScoreRing::caption(int score)
{
    if (score >= 100) return QStringLiteral("Complete");
    if (score >= 65) return QStringLiteral("Almost");
    return QStringLiteral("Needs info");
}

QColor BusinessScoreRing::arcColour() const
{
    return ThemeController::theme().scheme.primary;
}

// Derived from the arc colour, so the unfilled part of the ring stays a pale shade of the same
// primary colour in whichever theme is active.
QColor BusinessScoreRing::trackColour() const
{
    return module_kit::fade(arcColour(), 0.12);
}

QColor BusinessScoreRing::figureColour() const
{
    return arcColour();
}

// Takes a snapshot with the derived texts and figures worked out. The card keeps this copy for its
// rebuilds and does not see later profile edits; it needs to be created anew to show them.
BusinessSummaryCard::Values BusinessSummaryCard::valuesOf(const CompanyProfileValues &profile)
{
    Values v;
    v.name = profile.cardName();
    const QString location = profile.location();
    v.location = location.isEmpty() ? QStringLiteral("Location not set") : location;
    v.logoUrl = profile.logoUrl;
    v.logoBytes = profile.logoBytes;
    v.score = profile.score();
    v.status = profile.status();
    v.missing = int(profile.missing().size());
    return v;
}

QString BusinessSummaryCard::headline(int score)
{
    // Complete only with every item in: a profile with an item left to add is not.
    return score >= 100 ? QStringLiteral("Your company profile is complete")
                        : QStringLiteral("Your company profile needs details");
}

QString BusinessSummaryCard::remainingLine(int missing)
{
    // Zero and below mean nothing is missing. Otherwise the second placeholder carries the plural:
    // 1 gives "1 company item left to complete." and 3 gives "3 company items left to complete."
    if (missing <= 0)
        return QStringLiteral("Receipts, reports, and documents have the right business identity.");
    return QStringLiteral("%1 company item%2 left to complete.")
        .arg(missing)
        .arg(missing == 1 ? QString() : QStringLiteral("s"));
}

BusinessSummaryCard::BusinessSummaryCard(const Values &values, QWidget *parent)
    : QWidget(parent)
    , m_values(values)
{
    setObjectName(QStringLiteral("businessSummaryCard"));
    // The outer layout is made once and stays; build() only replaces the card inside it, so it has
    // to exist before the first call.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    // The real width is not known yet, so the wide arrangement is built first and resizeEvent
    // swaps it if the card turns out narrower than 760 px.
    build(true);
}

void BusinessSummaryCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= 760;
    // Rebuilds only when the width crosses the limit: going from 900 to 800 does nothing, going
    // from 760 to 759 builds the narrow form. Rebuilding on each resize step would recreate the
    // widgets and the logo avatar needlessly.
    if (wide != m_wide) build(wide);
}

void BusinessSummaryCard::build(bool wide)
{
    // Recorded before anything is built, so resizeEvent compares against the arrangement now being
    // made.
    m_wide = wide;
    setProperty("wide", wide);
    QLayout *outer = layout();
    while (QLayoutItem *item = outer->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so the two are released
        // separately. The widget goes through deleteLater because build() can run inside a resize
        // event, where events for the old card may still be pending.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    auto *card = new settings_ui::Panel(this, 24);
    outer->addWidget(card);
    // The cast is unchecked and relies on Panel installing a QVBoxLayout; the pill below and the
    // rows further down rely on the same thing.
    auto *cardColumn = static_cast<QVBoxLayout *>(card->layout());
    // Counts a picked logo that is not uploaded yet as well as a stored address; an address of
    // blanks counts as none. Without a logo the avatar and its gap are left out, so no empty
    // square is shown.
    const bool hasLogo =
        !m_values.logoBytes.isEmpty() || !m_values.logoUrl.value_or(QString()).trimmed().isEmpty();
    const Qt::Alignment align = wide ? Qt::AlignLeft : Qt::AlignHCenter;

    auto *details = new QWidget(card);
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    const module_kit::KitColor heading = settings_colors::summaryHeading;
    auto *name = settings_ui::coloured(m_values.name, 18, 800, heading, details);
    name->setObjectName(QStringLiteral("summaryName"));
    name->setWordWrap(false);
    auto *location = text(m_values.location, 13, 400, true, details);
    location->setObjectName(QStringLiteral("summaryLocation"));
    auto *headlineLabel =
        settings_ui::coloured(headline(m_values.score), 18, 800, heading, details);
    headlineLabel->setObjectName(QStringLiteral("summaryHeadline"));
    auto *remaining = text(remainingLine(m_values.missing), 13, 400, true, details);
    remaining->setObjectName(QStringLiteral("summaryRemaining"));
    for (TilloraLabel *l : {name, location, headlineLabel, remaining})
        l->setAlignment(align);
    detailColumn->addWidget(name);
    detailColumn->addSpacing(3);
    detailColumn->addWidget(location);
    detailColumn->addSpacing(14);
    detailColumn->addWidget(headlineLabel);
    detailColumn->addSpacing(8);
    detailColumn->addWidget(remaining);
    detailColumn->addSpacing(14);
    // The status pill.
    auto *pill = new settings_ui::Panel(details, 0);
    pill->setObjectName(QStringLiteral("summaryStatus"));
    pill->setProperty("status", m_values.status);
    const QColor colour = ThemeController::theme().scheme.primary;
    pill->setFill(module_kit::fade(colour, 0.10));
    pill->setBorderColor(module_kit::fade(colour, 0.22));
    auto *pillRow = new QHBoxLayout;
    pillRow->setContentsMargins(10, 5, 10, 5);
    pillRow->setSpacing(5);
    auto *pillIcon = new TilloraIcon(QStringLiteral("insights"), 15, false, pill);
    pillRow->addWidget(pillIcon);
    pillRow->addWidget(settings_ui::coloured(m_values.status, 12, 700, colour, pill));
    static_cast<QVBoxLayout *>(pill->layout())->addLayout(pillRow);
    // Keeps the pill as wide as its icon and text; otherwise it could be stretched like the labels
    // above it.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    detailColumn->addWidget(pill, 0, align);

    // Made before the branch because both arrangements use it, each placing it differently.
    QWidget *score = settings_ui::scoreColumn(
        QStringLiteral("Profile Score"), new BusinessScoreRing(m_values.score, card), card, 12);

    // Not layScoreCard: the business card leads with its logo and details, the score last.
    if (wide) {
        auto *row = new QHBoxLayout;
        if (hasLogo) {
            row->addWidget(new BusinessLogoAvatar(m_values.logoUrl, m_values.logoBytes, 132, card));
            row->addSpacing(28);
        }
        // Only the details stretch. Logo, gaps and score take 132 + 28 + 40 + 28 + 210 = 438 px
        // besides the rule, so at the 760 px limit less than 322 px remain for the texts; below it
        // the parts are stacked.
        row->addWidget(details, 1);
        row->addSpacing(40);
        row->addWidget(settings_ui::scoreRule(170, card));
        row->addSpacing(28);
        score->setFixedWidth(210);
        row->addWidget(score);
        cardColumn->addLayout(row);
    } else {
        if (hasLogo) {
            cardColumn->addWidget(
                new BusinessLogoAvatar(m_values.logoUrl, m_values.logoBytes, 96, card), 0,
                Qt::AlignHCenter);
            cardColumn->addSpacing(20);
        }
        cardColumn->addWidget(details);
        cardColumn->addSpacing(20);
        cardColumn->addWidget(score, 0, Qt::AlignHCenter);
    }
}

ImageUploadTile::ImageUploadTile(const QString &title, std::optional<QString> url, QByteArray bytes,
                                 std::optional<QString> fileName, const QString &icon,
                                 std::function<void()> onChoose, std::function<void()> onClear,
                                 QWidget *parent)
    : QWidget(parent)
{
    // Shows what would be used as the image now: the avatar prefers the picked bytes to the
    // address, and the status line likewise prefers the file name.
    setObjectName(QStringLiteral("imageUploadTile"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new settings_ui::Panel(this, 12);
    box->setFill(settings_ui::primary(0.05));
    outer->addWidget(box);
    auto *row = new QHBoxLayout;
    auto *circle = new LogoCircle(box);
    auto *stack = new QGridLayout(circle);
    stack->setContentsMargins(0, 0, 0, 0);
    // Icon and avatar share one grid cell, and sibling widgets stack in the order they are
    // created. The icon has to come first, or it would sit on top of the logo.
    auto *placeholder = new TilloraIcon(icon, 28, false, circle);
    stack->addWidget(placeholder, 0, 0, Qt::AlignCenter);
    auto *image = new BusinessLogoAvatar(url, bytes, 64, circle, true);
    stack->addWidget(image, 0, 0);
    // The placeholder stays under the image: an address that fails to load leaves it showing.
    row->addWidget(circle);
    row->addSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 14, 600, false, box));
    auto *status = text(statusLine(url, fileName), 12, 400, true, box);
    status->setObjectName(QStringLiteral("imageUploadStatus"));
    texts->addWidget(status);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto *choose = new TilloraButton(QStringLiteral("Choose"), std::move(onChoose),
                                     TilloraButtonVariant::outline, QStringLiteral("upload"), box);
    choose->setObjectName(QStringLiteral("imageUploadChoose"));
    choose->setButtonHeight(44);
    row->addWidget(choose);
    // An empty onClear means there is nothing to clear, and the button is left out rather than
    // disabled.
    if (onClear) {
        row->addSpacing(4);
        auto *clear =
            new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Clear selected image"),
                                  std::move(onClear), box);
        clear->setObjectName(QStringLiteral("imageUploadClear"));
        row->addWidget(clear);
    }
    static_cast<QVBoxLayout *>(box->layout())->addLayout(row);
}

QString ImageUploadTile::statusLine(const std::optional<QString> &url,
                                    const std::optional<QString> &fileName)
{
    // A file name comes first because it stands for a new pick that would replace the stored
    // image. Names and addresses made only of blanks are treated as absent.
    if (fileName && !fileName->trimmed().isEmpty()) return fileName->trimmed();
    if (url && !url->trimmed().isEmpty()) return QStringLiteral("Current image is set");
    return QStringLiteral("No image selected");
}

// ---- The profile dialog ------------------------------------------------------------------

CompanyProfileDialog::CompanyProfileDialog(BusinessSettingsPage *page)
    : TilloraTitledDialog(page,
                          [] {
                              // The options go to the base constructor, so they are put together
                              // before this object's body runs. The content starts as an empty
                              // widget with a layout, and the Close button gets its action later
                              // in the body, where this can be used.
                              TilloraTitledDialog::Options o;
                              o.title = QStringLiteral("Edit Company Profile");
                              o.icon = QStringLiteral("storefront");
                              o.maxWidth = 820;
                              o.content = new QWidget;
                              new QVBoxLayout(o.content);
                              o.content->layout()->setContentsMargins(0, 0, 0, 0);
                              auto *close = new TilloraButton(QStringLiteral("Close"));
                              close->setObjectName(QStringLiteral("companyProfileClose"));
                              close->setVariant(TilloraButtonVariant::ghost);
                              close->setToolTip(QStringLiteral("Close"));
                              o.actions = {close};
                              return o;
                          }())
    , m_page(page)
{
    setObjectName(QStringLiteral("companyProfileDialog"));
    // Leaves 32 px of the window free across and 48 px down: a window of 800 x 700 allows 768 x
    // 652, and one of 1200 px stays at 820 wide.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(820, window.width() - 32), window.height() - 48);
    });
    if (auto *close = findChild<TilloraButton *>(QStringLiteral("companyProfileClose")))
        close->setOnPressed([this] { reject(); });
    // The holder lives as long as the dialog, while refresh() throws away and remakes the form
    // inside it. That is what lets the scroll area survive a redraw.
    m_holder = new QWidget;
    new QVBoxLayout(m_holder);
    m_holder->layout()->setContentsMargins(0, 0, 8, 0);
    // As high as the form up to the window, scrolling only past that.
    auto *scroll = new TilloraFitScrollArea(m_holder, content());
    scroll->setObjectName(QStringLiteral("companyProfileScroll"));
    scroll->setMinimumHeight(420);
    content()->layout()->addWidget(scroll);
    // Last, because refresh() fills the holder and finds the scroll area by its object name; both
    // have to be in place.
    refresh();
}

// Rebuilds the whole form from the page's profile. It runs after a logo change, a country choice
// and at the start and end of a save, but not while typing, so a text field keeps its focus and
// cursor.
void CompanyProfileDialog::refresh()
{
    // A redraw (a save, a picked logo) keeps the place the user scrolled to.
    QScrollBar *bar = nullptr;
    if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("companyProfileScroll")))
        bar = scroll->verticalScrollBar();
    // Read before the old form is taken out, since the scroll range can shrink with it. The guard
    // puts the place back when the function returns, with the new form already in the holder.
    const int place = bar ? bar->value() : 0;
    const auto keepPlace = qScopeGuard([bar, place] { keepScrollPlace(bar, place); });
    QLayout *column = m_holder->layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The old form is hidden at once so it is not seen beside the new one, and deleted
            // later because the redraw may have been started by one of its own buttons, whose
            // signal is still being handled.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Saving and picking a file call redraw after a wait, by which time the dialog may be closed.
    // Dialog and page are guarded separately because the dialog can go while the page stays.
    QPointer<CompanyProfileDialog> self(this);
    auto redraw = [self] {
        if (self) self->refresh();
    };
    QPointer<BusinessSettingsPage> page(m_page);
    // A reference to the page's own profile, not a copy: edits land there directly, and save()
    // later reads them from the same object.
    CompanyProfileValues &p = m_page->profile();
    auto *form = new QWidget(m_holder);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(14);
    std::function<void()> clear;
    // Only a picked logo can be cleared here. Clearing drops the bytes and the file name, so the
    // tile falls back to the stored address, which is left alone.
    if (!p.logoBytes.isEmpty())
        clear = [page, redraw] {
            if (!page) return;
            page->profile().logoBytes.clear();
            page->profile().logoFileName.reset();
            page->render();
            redraw();
        };
    formColumn->addWidget(new ImageUploadTile(
        QStringLiteral("Business Logo"), p.logoUrl, p.logoBytes, p.logoFileName,
        QStringLiteral("storefront"),
        [page, redraw] {
            if (page) company_profile::pickLogo(page, redraw);
        },
        clear, form));

    // The first refresh comes from the constructor, before the dialog is shown, when its own width
    // need not be the final one; the page width lets a roomy page get two columns anyway. The
    // choice then holds until the next refresh.
    const bool two = width() >= 760 || m_page->width() >= 860;
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    QList<QWidget *> fields;
    // Makes the change handler for a plain text member from a pointer to it. Country, area and
    // language hold optional values and need their own handlers.
    auto edit = [page](QString CompanyProfileValues::*member) {
        return [page, member](const QString &value) {
            if (page) page->profile().*member = value;
        };
    };
    fields << profileField(QStringLiteral("Business Name"), p.name, QStringLiteral("profileName"),
                           edit(&CompanyProfileValues::name), form);
    fields << profileSelect(
        QStringLiteral("Country"), CompanyProfileValues::countries(), {}, p.country,
        QStringLiteral("profileCountry"),
        [page, redraw](std::optional<QString> v) {
            if (!page) return;
            page->profile().setCountry(v);
            // The area list depends on the country, so the form is redrawn. The zero timer puts
            // that off until the combo box has finished its signal, because the redraw removes
            // that very box; with the page as context it is dropped if the page goes first.
            QTimer::singleShot(0, page, redraw);
        },
        form);
    fields << profileSelect(
        QStringLiteral("Area"), p.currentAreas(), {}, p.area, QStringLiteral("profileArea"),
        [page](std::optional<QString> v) {
            if (page) page->profile().area = v;
        },
        form);
    QStringList codes;
    QStringList names;
    // Only what the business record keeps is offered, so a save never turns the choice into
    // English unannounced.
    for (const auto &entry : CompanyProfileValues::languageChoices(p.language)) {
        // Both lists grow together, as profileSelect pairs code and name by index.
        codes << entry.first;
        names << entry.second;
    }
    fields << profileSelect(
        QStringLiteral("Business Language"), codes, names, p.language,
        QStringLiteral("profileLanguage"),
        [page](std::optional<QString> v) {
            if (page) page->profile().setLanguage(v);
        },
        form);
    fields << profileField(QStringLiteral("Primary Phone"), p.phone1,
                           QStringLiteral("profilePhone1"), edit(&CompanyProfileValues::phone1),
                           form);
    fields << profileField(QStringLiteral("Phone 2"), p.phone2, QStringLiteral("profilePhone2"),
                           edit(&CompanyProfileValues::phone2), form);
    fields << profileField(QStringLiteral("Phone 3"), p.phone3, QStringLiteral("profilePhone3"),
                           edit(&CompanyProfileValues::phone3), form);
    fields << profileField(QStringLiteral("Phone 4"), p.phone4, QStringLiteral("profilePhone4"),
                           edit(&CompanyProfileValues::phone4), form);
    fields << profileField(QStringLiteral("Business Email"), p.email,
                           QStringLiteral("profileEmail"), edit(&CompanyProfileValues::email),
                           form);
    fields << profileField(QStringLiteral("Website"), p.website, QStringLiteral("profileWebsite"),
                           edit(&CompanyProfileValues::website), form);
    fields << profileField(QStringLiteral("Address"), p.address, QStringLiteral("profileAddress"),
                           edit(&CompanyProfileValues::address), form);
    const int columns = two ? 2 : 1;
    // Fills row by row: with two columns, index 3 (language) goes to row 1, column 1, beside the
    // area, and the eleventh field, index 10, sits alone in row 5.
    for (int i = 0; i < fields.size(); ++i)
        grid->addWidget(fields.at(i), i / columns, i % columns);
    formColumn->addLayout(grid);

    auto *save = new TilloraButton(
        m_page->isSaving() ? QStringLiteral("Saving...") : QStringLiteral("Save Changes"), form);
    save->setObjectName(QStringLiteral("profileSave"));
    save->setIconName(QStringLiteral("save"));
    // During a save the button gets no action, so it cannot start a second one. It comes back with
    // the refresh that save() makes after endSave().
    if (!m_page->isSaving())
        save->setOnPressed([page, redraw] {
            if (page) company_profile::save(page, redraw);
        });
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(save);
    formColumn->addLayout(saveRow);
    column->addWidget(form);
    // Takes up spare height, so a short form stays at the top.
    static_cast<QVBoxLayout *>(column)->addStretch(1);
}

// ---- The section -------------------------------------------------------------------------

namespace company_profile {

namespace {

QCoro::Task<> openProfileDialog(BusinessSettingsPage *page)
{
    auto *dialog = new CompanyProfileDialog(page);
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
}

QWidget *row(const QString &icon, const QString &title, const QString &value,
             const std::optional<QString> &status, const QString &name,
             std::function<void()> onPress, QWidget *parent)
{
    auto *card = new settings_ui::PressablePanel(std::move(onPress), parent);
    card->setObjectName(name);
    auto *line = new QHBoxLayout;
    line->addWidget(iconTile(icon, card));
    line->addSpacing(4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 14, 700, false, card));
    auto *valueLabel = text(value, 13, 400, true, card);
    valueLabel->setObjectName(name + QStringLiteral("Value"));
    // Caps the height, so a long value cannot stretch the row.
    valueLabel->setMaximumHeight(40);
    texts->addWidget(valueLabel);
    line->addLayout(texts, 1);
    // Without a status the row has neither dot nor label, so a missing item simply carries no
    // mark.
    if (status) {
        auto *dot = new QWidget(card);
        auto *dotRow = new QHBoxLayout(dot);
        dotRow->setContentsMargins(0, 0, 0, 0);
        auto *spot = new QFrame(dot);
        spot->setFixedSize(8, 8);
        // The sheet is given as a function, so the success colour is looked up when the sheet is
        // made. A 4 px radius on an 8 px square makes the dot round.
        module_kit::themedSheet(spot, [] {
            return QStringLiteral("background:%1;border-radius:4px;")
                .arg(theme_role::success().name().toUpper());
        });
        dotRow->addWidget(spot);
        auto *statusLabel = settings_ui::coloured(*status, 12, 600, theme_role::success, dot);
        statusLabel->setObjectName(name + QStringLiteral("Status"));
        dotRow->addWidget(statusLabel);
        line->addWidget(dot);
    }
    line->addWidget(new TilloraIcon(QStringLiteral("chevron_right"), 20, true, card));
    static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
    return card;
}

} // namespace

QWidget *section(BusinessSettingsPage *page, QWidget *parent)
{
    // The click handlers can run long after this function returns, so they hold a guarded pointer
    // instead of the raw one.
    QPointer<BusinessSettingsPage> self(page);
    const CompanyProfileValues &p = page->profile();
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("companyProfileSection"));
    box->setMaximumWidth(980);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    header->addWidget(iconTile(QStringLiteral("storefront"), box, 44));
    header->addSpacing(6);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = text(QStringLiteral("Company Profile"), 18, 700, false, box);
    title->setObjectName(QStringLiteral("sectionTitle"));
    titles->addWidget(title);
    titles->addWidget(
        text(QStringLiteral("Manage the business identity used across receipts and reports."), 13,
             400, true, box));
    header->addLayout(titles, 1);
    auto *edit = new TilloraButton(
        QStringLiteral("Edit Profile"),
        [self] {
            // The returned task is dropped on purpose: a QCoro task starts right away and runs to
            // its end without anyone waiting for it.
            if (self) openProfileDialog(self);
        },
        TilloraButtonVariant::outline, QStringLiteral("edit"), box);
    edit->setObjectName(QStringLiteral("editProfile"));
    header->addWidget(edit, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(new BusinessSummaryCard(BusinessSummaryCard::valuesOf(p), box));

    const bool taps = !page->isSaving();
    // Makes the press action of a row. While a save is running it returns an empty function, so
    // the row opens nothing. The items are copied into the action, so the dialog shows the values
    // the section was built with.
    auto details = [self, taps](QString icon, QString title, QList<BusinessDetailItem> items) {
        std::function<void()> open;
        if (taps)
            open = [self, icon, title, items] {
                if (self) showDetails(self, icon, title, items);
            };
        return open;
    };
    const QString location = p.location();
    // Unlike the summary card, this looks only at the stored address: a picked logo that is not
    // saved yet must not be called uploaded.
    const bool hasLogo = !p.logoUrl.value_or(QString()).trimmed().isEmpty();
    const QList<BusinessDetailItem> identity = p.detailItems();
    column->addWidget(
        row(QStringLiteral("badge"), QStringLiteral("Business Identity"),
            CompanyProfileValues::shown(p.name, QStringLiteral("Business name not set")),
            std::nullopt, QStringLiteral("businessIdentityRow"),
            details(QStringLiteral("badge"), QStringLiteral("Business identity"), identity), box));
    // The location dialog takes entries 1 to 4 of the identity list by position, so detailItems()
    // has to return at least five entries with the location ones in those places. Reordering that
    // list changes what appears here.
    column->addWidget(
        row(QStringLiteral("place"), QStringLiteral("Location"),
            location.isEmpty() ? QStringLiteral("Location not set") : location,
            location.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("Set")),
            QStringLiteral("businessLocationRow"),
            details(QStringLiteral("place"), QStringLiteral("Location"),
                    {identity.at(1), identity.at(2), identity.at(3), identity.at(4)}),
            box));
    // The primary phone or the email alone is enough for "Available"; phones 2 to 4 do not count,
    // as the row does not show them.
    const bool contact =
        CompanyProfileValues::filled(p.phone1) || CompanyProfileValues::filled(p.email);
    column->addWidget(row(
        QStringLiteral("call"), QStringLiteral("Contact Details"),
        CompanyProfileValues::shown(p.phone1) + QStringLiteral(" - ") +
            CompanyProfileValues::shown(p.email),
        contact ? std::optional<QString>(QStringLiteral("Available")) : std::nullopt,
        QStringLiteral("businessContactRow"),
        details(QStringLiteral("call"), QStringLiteral("Contact details"), p.contactItems()), box));
    column->addWidget(
        row(QStringLiteral("image"), QStringLiteral("Logo & Documents"),
            hasLogo ? QStringLiteral("Business logo uploaded")
                    : QStringLiteral("Business logo not set"),
            hasLogo ? std::optional<QString>(QStringLiteral("Uploaded")) : std::nullopt,
            QStringLiteral("businessLogoRow"),
            details(QStringLiteral("image"), QStringLiteral("Logo & documents"),
                    {{QStringLiteral("image"), QStringLiteral("Business logo"),
                      hasLogo ? QStringLiteral("Uploaded") : QStringLiteral("Not set")},
                     {QStringLiteral("receipt_long"), QStringLiteral("Receipts and reports"),
                      QStringLiteral("Uses this profile")}}),
            box));

    // Filled in by formBody with the column inside the panel that takes the body, so it can be
    // used only after that call.
    QVBoxLayout *detailsColumn = nullptr;
    QWidget *panel = settings_ui::formBody(QStringLiteral("Company Details"),
                                           QStringLiteral("Everything stored about the business."),
                                           box, &detailsColumn);
    panel->setObjectName(QStringLiteral("companyDetailsPanel"));
    QList<BusinessDetailItem> all = identity + p.contactItems();
    all.append({QStringLiteral("image"), QStringLiteral("Business logo"),
                hasLogo ? QStringLiteral("Uploaded") : QStringLiteral("Not set")});
    // The width is estimated from the page because the panel has not been laid out yet. A page of
    // 1000 px gives 700 and one of 720 gives 680, both a table; 719 gives 679 and so cards.
    detailsColumn->addWidget(
        detailsTable(all, page->width() - (page->width() >= 1000 ? 300 : 40), panel));
    column->addWidget(panel);
    return box;
}

QCoro::Task<> pickLogo(BusinessSettingsPage *page, std::function<void()> refresh)
{
    QPointer<BusinessSettingsPage> self(page);
    QCoro::Task<std::optional<settings_ui::PickedFile>> picking =
        settings_ui::pickFile(page, QStringLiteral("Choose a logo"),
                              QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    const std::optional<settings_ui::PickedFile> picked = co_await picking;
    // A cancelled pick keeps the logo there was, and says nothing.
    if (!self || !picked) co_return;
    if (picked->bytes.isEmpty()) {
        self->notify(QStringLiteral("Image file could not be read."), true);
        co_return;
    }
    // The pick is only kept in the profile here; save() does the upload. The page is rendered
    // first so the summary card shows the new logo, then the dialog is redrawn.
    self->profile().logoBytes = picked->bytes;
    self->profile().logoFileName = picked->name;
    self->render();
    if (refresh) refresh();
}

QCoro::Task<> save(BusinessSettingsPage *page, std::function<void()> refresh)
{
    QPointer<BusinessSettingsPage> self(page);
    // Nothing has been changed when this refuses, so leaving without endSave() is right; past this
    // point the save state has to be ended as long as the page exists.
    if (!page->beginSave()) co_return;
    // Redraws the dialog while isSaving() holds, which gives the "Saving..." button without an
    // action.
    if (refresh) refresh();
    // A copy, because the fields stay editable during the requests. Fields, logo and the fallback
    // below then all use the values as they were when the save began.
    const CompanyProfileValues values = page->profile();
    const std::optional<qint64> id = lenient::toIntOrNull(page->business().value("id"));
    try {
        // Thrown inside the try so that a missing, zero or negative id takes the same way out as a
        // failed request: a message, then endSave().
        if (!id || *id <= 0)
            throw UserFacingError(
                QStringLiteral("The business record has no id; reload the page."));
        QCoro::Task<QJsonObject> sending = SettingsApi::patchBusiness(*id, values.body());
        QJsonObject reply = co_await sending;
        // If the page has gone during the wait there is no state left to update, so the coroutine
        // just ends.
        if (!self) co_return;
        std::optional<QString> logoFailure;
        if (!values.logoBytes.isEmpty()) {
            // Has its own try because the fields are already stored by now. A failed upload is
            // remembered as text and must not reach the outer catch, which would skip applying the
            // saved fields.
            try {
                QCoro::Task<QJsonObject> uploading = SettingsApi::uploadBusinessLogo(
                    *id, values.logoBytes, values.logoFileName.value_or(QString()));
                const QJsonObject withLogo = co_await uploading;
                // The upload came last, so its row is the newer one and replaces the first reply;
                // an empty one leaves that reply in use.
                if (!withLogo.isEmpty()) reply = withLogo;
            } catch (...) {
                logoFailure = SettingsApi::message(std::current_exception());
            }
            if (!self) co_return;
        }
        if (reply.isEmpty()) {
            // A reply without the row: keep what was sent on the stored row.
            reply = self->business();
            const QJsonObject sent = values.body();
            // Sent keys overwrite the stored ones and the others keep their values, so the id and
            // fields that are not part of the body are not lost.
            for (auto it = sent.begin(); it != sent.end(); ++it)
                reply.insert(it.key(), it.value());
        }
        self->applyBusiness(reply);
        if (logoFailure) {
            // The fields are saved; the picked logo stays for another try.
            self->profile().logoBytes = values.logoBytes;
            self->profile().logoFileName = values.logoFileName;
            self->notify(QStringLiteral("Business information saved, but the logo was not "
                                        "uploaded: ") +
                             *logoFailure,
                         true);
        } else {
            self->notify(QStringLiteral("Business information saved."));
        }
    } catch (...) {
        // The reply is not applied when the fields request fails, so the user's edits stay in the
        // profile for another attempt.
        if (self) self->notify(SettingsApi::message(std::current_exception()), true);
    }
    if (!self) co_return;
    // Success and failure both arrive here. The state has to end before the redraw, or the button
    // would be rebuilt as "Saving..." and stay without an action.
    self->endSave();
    if (refresh) refresh();
}

} // namespace company_profile

} // namespace mirvanto
