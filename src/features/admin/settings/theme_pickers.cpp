#include "features/admin/settings/theme_pickers.h"

#include "core/theme/theme_controller.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

ThemeSwatch::ThemeSwatch(TilloraThemeName theme, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_selected(selected)
{
    setToolTip(label(theme));
    setAccessibleName(label(theme));
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

void ThemeSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPalette &pal = palette();
    p.setPen(QPen(m_selected ? pal.color(QPalette::WindowText) : pal.color(QPalette::Mid),
                  m_selected ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(outer);
    const QRectF inner = outer.adjusted(4, 4, -4, -4);
    const TilloraThemePalette &colors = AppColors::palette(m_theme);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.brandGradient.toLinearGradient(inner));
    p.drawEllipse(inner);
    if (m_selected) {
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = inner.center();
        QPainterPath tick;
        tick.moveTo(c + QPointF(-6, 0));
        tick.lineTo(c + QPointF(-2, 4));
        tick.lineTo(c + QPointF(6, -4));
        p.drawPath(tick);
    }
}

QWidget *makeThemePicker(TilloraThemeName current, std::function<void(TilloraThemeName)> onPick,
                         const QString &namePrefix, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *swatches = new QWidget(box);
    auto *flow = new TilloraFlowLayout(swatches, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (TilloraThemeName theme : allTilloraThemeNames()) {
        auto *swatch = new ThemeSwatch(theme, theme == current, swatches);
        swatch->setObjectName(namePrefix + storageKey(theme));
        QObject::connect(swatch, &QAbstractButton::clicked, swatches,
                         [onPick, theme] { onPick(theme); });
        flow->addWidget(swatch);
    }
    column->addWidget(swatches);
    auto *name = new TilloraLabel(label(current), TilloraTextStyle{}.withSize(12),
                                  TilloraLabel::onSurfaceVariant(), box);
    name->setObjectName(namePrefix + QStringLiteral("label"));
    column->addWidget(name);
    return box;
}

ThemePreview::ThemePreview(TilloraThemeName theme, TilloraAppearanceMode mode, bool document,
                           QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_mode(mode)
    , m_document(document)
{
    setMinimumHeight(document ? 110 : 132);
    setMinimumWidth(document ? 200 : 280);
}

void ThemePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraThemePalette &colors = AppColors::palette(m_theme);
    QColor background(0xF8FAFC), panel(Qt::white), muted(0x6B7280), title(0x111827);
    if (m_mode == TilloraAppearanceMode::eyeComfort) {
        background = QColor(0xF2F6F3);
        panel = QColor(0xF9FBF8);
    } else if (m_mode == TilloraAppearanceMode::dark) {
        background = QColor(0x151B24);
        panel = QColor(0x1D2530);
        muted = QColor(0xAAB6C5);
        title = Qt::white;
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    p.fillRect(box, m_document ? panel : background);
    auto pill = [&p](QRectF r, QColor c, double alpha) {
        c.setAlphaF(alpha);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    };
    if (m_document) {
        const QRectF inner = box.adjusted(10, 10, -10, -10);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.primary);
        p.drawRoundedRect(QRectF(inner.topLeft(), QSizeF(20, 20)), 5, 5);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(title);
        p.drawText(QRectF(inner.left() + 28, inner.top(), 120, 20), Qt::AlignVCenter,
                   QStringLiteral("INVOICE"));
        pill(QRectF(inner.right() - 40, inner.top() + 4, 40, 12), colors.primary, 0.14);
        const double top = inner.top() + 30;
        const double leftW = inner.width() * 0.58;
        pill(QRectF(inner.left(), top, leftW * 0.62, 7), colors.primary, 0.18);
        pill(QRectF(inner.left(), top + 14, leftW * 0.92, 7), muted, 0.3);
        pill(QRectF(inner.left(), top + 28, leftW * 0.78, 7), muted, 0.3);
        const double rightX = inner.left() + leftW + 14;
        const double rightW = inner.right() - rightX;
        pill(QRectF(rightX, top, rightW, 7), colors.primary, 0.12);
        pill(QRectF(rightX + rightW * 0.18, top + 14, rightW * 0.82, 7), muted, 0.3);
        p.setBrush(colors.primary);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(rightX, inner.bottom() - 14, rightW, 14), 4, 4);
        return;
    }
    const QRectF side(box.left(), box.top(), 82, box.height());
    p.fillRect(side, panel);
    p.setPen(Qt::NoPen);
    p.setBrush(
        colors.brandGradient.toLinearGradient(QRectF(side.left() + 8, side.top() + 8, 42, 14)));
    p.drawRoundedRect(QRectF(side.left() + 8, side.top() + 8, 42, 14), 4, 4);
    const double sw = side.width() - 16;
    pill(QRectF(side.left() + 8, side.top() + 34, sw * 0.95, 8), colors.primary, 1.0);
    pill(QRectF(side.left() + 8, side.top() + 46, sw * 0.62, 8), muted, 0.28);
    pill(QRectF(side.left() + 8, side.top() + 58, sw * 0.48, 8), muted, 0.28);
    const QRectF main = QRectF(side.right(), box.top(), box.right() - side.right(), box.height())
                            .adjusted(12, 12, -12, -12);
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(title);
    p.drawText(QRectF(main.left(), main.top(), main.width() - 40, 18),
               Qt::AlignLeft | Qt::AlignVCenter, label(m_theme));
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(muted);
    const QString modeLabel = m_mode == TilloraAppearanceMode::dark ? QStringLiteral("Dark mode")
                              : m_mode == TilloraAppearanceMode::eyeComfort
                                  ? QStringLiteral("Eye comfort")
                                  : QStringLiteral("Light mode");
    p.drawText(QRectF(main.left(), main.top() + 20, main.width() - 40, 16),
               Qt::AlignLeft | Qt::AlignVCenter, modeLabel);
    QColor halo = colors.primary;
    halo.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QRectF(main.right() - 34, main.top(), 34, 34));
    const double cardsTop = main.top() + 46;
    const double cardW = (main.width() - 8) / 2;
    for (int i = 0; i < 2; ++i) {
        const QRectF card(main.left() + i * (cardW + 8), cardsTop, cardW, main.bottom() - cardsTop);
        p.setBrush(panel);
        p.drawRoundedRect(card, 8, 8);
        const QColor accent = i == 0 ? colors.primary : colors.secondary;
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 8, 32, 8), 4, 4);
        pill(QRectF(card.left() + 8, card.top() + 24, (card.width() - 16) * 0.82, 8), muted, 0.28);
        pill(QRectF(card.left() + 8, card.top() + 38, (card.width() - 16) * 0.58, 8), muted, 0.28);
    }
}

DocumentThemeDialog::DocumentThemeDialog(QWidget *context, const QString &document,
                                         TilloraThemeName current)
    : TilloraTitledDialog(context,
                          [&] {
                              Options o;
                              o.title = QStringLiteral("Choose %1 Color").arg(document);
                              o.icon = QStringLiteral("palette");
                              o.maxWidth = 460;
                              o.content = new QWidget;
                              new QVBoxLayout(o.content);
                              auto *cancel = new TilloraButton(
                                  QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline);
                              cancel->setObjectName(QStringLiteral("documentThemeCancel"));
                              auto *apply = new TilloraButton(
                                  QStringLiteral("Apply"), [] {}, TilloraButtonVariant::primary,
                                  QStringLiteral("check"));
                              apply->setObjectName(QStringLiteral("documentThemeApply"));
                              o.actions = {cancel, apply};
                              return o;
                          }())
    , m_selected(current)
{
    setObjectName(QStringLiteral("documentThemeDialog"));
    QPointer<QDialog> guard(this);
    findChild<TilloraButton *>(QStringLiteral("documentThemeCancel"))->setOnPressed([guard] {
        if (guard) guard->reject();
    });
    findChild<TilloraButton *>(QStringLiteral("documentThemeApply"))->setOnPressed([guard] {
        if (guard) guard->accept();
    });
    refresh();
}

void DocumentThemeDialog::select(TilloraThemeName theme)
{
    m_selected = theme;
    refresh();
}

void DocumentThemeDialog::refresh()
{
    auto *layout = content()->layout();
    if (m_sample) {
        m_sample->hide();
        m_sample->setParent(nullptr);
        m_sample->deleteLater();
    }
    if (m_tiles) {
        m_tiles->hide();
        m_tiles->setParent(nullptr);
        m_tiles->deleteLater();
    }
    m_sample = new ThemePreview(m_selected,
                                ThemeController::isDark() ? TilloraAppearanceMode::dark
                                                          : TilloraAppearanceMode::light,
                                true, content());
    layout->addWidget(m_sample);
    QPointer<DocumentThemeDialog> self(this);
    m_tiles = makeThemePicker(
        m_selected,
        [self](TilloraThemeName theme) {
            if (self) self->select(theme);
        },
        QStringLiteral("documentThemeTile_"), content());
    layout->addWidget(m_tiles);
}

QCoro::Task<std::optional<TilloraThemeName>>
showDocumentThemeDialog(QWidget *context, QString document, TilloraThemeName current)
{
    auto *dialog = new DocumentThemeDialog(context, document, current);
    QCoro::Task<std::optional<TilloraThemeName>> picking =
        awaitDialogResult(dialog, [](DocumentThemeDialog *d) { return d->selected(); });
    co_return co_await picking;
}

} // namespace mirvanto
