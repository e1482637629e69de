/*
 * Draws the currency button and its pop-up menu, and carries the user's choices to the shared
 * settings holders. load() reads the business and user settings and fills the members,
 * refreshFace() turns them into a face width and a repaint, and refreshMenu() rebuilds the rows of
 * an open menu from menuEntries(). A chosen row comes back through choose(), which saves a switch
 * or selects a currency. The coroutines can outlive the widget, so they hold a QPointer to it and
 * test that after waiting before they touch a member. The holders' change counters feed back into
 * the same members or start a new load(), and a ticket number lets only the latest load write its
 * result.
 */
#include "shared/widgets/tillora_currency_selector.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "platform/window_translucency.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_snack_bar.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace mirvanto {

namespace {

// Both limits apply to the visible card; SelectorMenu::sizeHint adds the shadow margin on both
// sides afterwards.
constexpr int kMenuMinWidth = 238;
constexpr int kMenuMaxWidth = 286;
constexpr int kMenuShadow = 12; // room around the card for its shadow

// The colours that the face and the menu paint with. The paint handlers fetch them anew on each
// paint, so a theme change needs a repaint and no rebuilding of widgets.
struct Colors
{
    QColor primary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outlineVariant;
    QColor divider;
    QColor error;

    static Colors current()
    {
        const TilloraTheme &theme = ThemeController::theme();
        const TilloraColorScheme &s = theme.scheme;
        // The values are matched to the fields by position and are all colours, so a changed field
        // order would still compile and paint the wrong parts. The two optional scheme colours
        // fall back to onSurface and onBackground when the scheme has none.
        return Colors{ThemeController::palette().primary,
                      s.surface,
                      s.onSurface,
                      s.onSurfaceVariant.value_or(s.onSurface),
                      s.outlineVariant.value_or(s.onBackground),
                      theme.dividerColor,
                      s.error};
    }
};

// The text a failed load shows under the menu's header.
QString currencyMessage(std::exception_ptr error)
{
    // Rethrowing is how the stored exception's type is recovered, so the pointer must not be null.
    // Handlers are tried from top to bottom, which is why the general std::exception one stands
    // after the specific types.
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        ErrorTextRules rules;
        rules.messageKeys = {QStringLiteral("detail")};
        rules.reading = ErrorTextRules::Reading::Flat;
        rules.fieldLines = false;
        rules.bareText = false;
        // The text found in the response body wins, then the failure's own message, then the fixed
        // sentence, so an HTTP failure gives a readable line even when the first two yield
        // nothing.
        if (const auto text = errorBodyText(failure, rules)) return *text;
        if (!failure.message().isEmpty()) return failure.message();
        return QStringLiteral("Currency unavailable");
    } catch (const UserFacingError &e) {
        return e.message();
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        const qsizetype at = text.indexOf(u"Exception: ");
        // Cuts the 11 characters of the marker at its first occurrence and keeps the rest:
        // "Exception: timed out" becomes "timed out". Text without the marker passes unchanged.
        if (at >= 0) text.remove(at, 11);
        return text;
    } catch (...) {
        return QStringLiteral("Currency unavailable");
    }
}

// GET "business-settings/me/", "products/products/config/" when that fails; a selector just
// made takes the read its screen has running, if any.
QCoro::Task<TilloraBusinessCurrencySettings> readBusinessSettings(bool first)
{
    co_await ApiClient::ensureInitialized();
    if (first) co_return co_await TilloraCurrencies::runningOrNewBusinessSettings();
    co_return co_await TilloraCurrencies::businessSettingsOrConfig();
}

// Packs the two flags that load() has just read into the JSON form it hands to
// TilloraBusinessSettingsState::apply, so the shared state follows what the server answered.
QJsonObject businessFlags(const TilloraBusinessCurrencySettings &settings)
{
    return QJsonObject{
        {QStringLiteral("services_enabled"), settings.servicesEnabled},
        {QStringLiteral("auto_currency_exchange_enabled"), settings.autoCurrencyExchangeEnabled},
    };
}

// The base currency goes in first, then the secondary one, then the enabled list. The secondary
// currency may be absent, which is why the candidates are optionals; normalizeCodes turns them
// into the final list.
QStringList currencyCodes(const TilloraBusinessCurrencySettings &settings)
{
    QList<std::optional<QString>> candidates{settings.baseCurrency, settings.secondaryCurrency};
    for (const QString &code : settings.enabledCurrencies)
        candidates.push_back(code);
    return TilloraCurrencyState::normalizeCodes(candidates);
}

// Paints a 36 by 20 track at the right edge of the row, centred vertically. The 14 wide knob keeps
// 3 from the track's edge, so its centre lies 10 from the left end when off and 10 from the right
// end when on, a travel of 16.
void paintSwitch(QPainter &painter, const QRectF &rect, bool on, bool enabled, const Colors &colors)
{
    const QRectF track(rect.right() - 36, rect.center().y() - 10, 36, 20);
    QColor trackColor = on ? colors.primary : withAlpha(colors.onSurfaceVariant, 0.28);
    if (!enabled) trackColor = withAlpha(trackColor, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 10, 10);
    const qreal d = 14;
    const QPointF centre(on ? track.right() - 3 - d / 2 : track.left() + 3 + d / 2,
                         track.center().y());
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, d / 2, d / 2);
}

// Paints three quarters of a circle, starting at the given angle in degrees. Qt counts arc angles
// in sixteenths of a degree and counter-clockwise, so the factor 16 converts and the minus sign
// makes a growing angle turn clockwise. The box shrinks by 1 because half of the 2 wide pen falls
// outside the arc's line.
void paintSpinner(QPainter &painter, const QRectF &rect, qreal angle, const QColor &color)
{
    const QRectF box(rect.right() - 16, rect.center().y() - 8, 16, 16);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(box.adjusted(1, 1, -1, -1), int(-angle * 16), 270 * 16);
}

// One selectable row of the menu.
class MenuItem : public QWidget
{
public:
    MenuItem(const TilloraCurrencySelector::MenuEntry &entry, std::function<void()> onChoose,
             QWidget *parent)
        : QWidget(parent)
        , m_entry(entry)
        , m_onChoose(std::move(onChoose))
    {
        // A reserved value loses its two leading and two trailing underscores, so the compact
        // switch is named "tillora_compact_money_display"; a currency row gets its code appended,
        // as in "currencyMenuItem_EUR".
        setObjectName(entry.value.startsWith(u"__")
                          ? entry.value.mid(2).chopped(2)
                          : QStringLiteral("currencyMenuItem_") + entry.value);
        setFixedHeight(entry.height);
        setEnabled(entry.enabled);
        setMouseTracking(true);
        // A disabled row takes no focus, so moving through the menu with the arrow keys passes
        // over it.
        setFocusPolicy(entry.enabled ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(entry.subtitle.isEmpty()
                              ? entry.title
                              : entry.title + QStringLiteral(", ") + entry.subtitle);
        // One turn takes 900 ms and repeats until the row is destroyed. Nothing stops it here:
        // when the save ends, refreshMenu() replaces the row with one that is not busy.
        if (entry.busy) {
            m_spin.setStartValue(0.0);
            m_spin.setEndValue(360.0);
            m_spin.setDuration(900);
            m_spin.setLoopCount(-1);
            connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_angle = v.toReal();
                update();
            });
            m_spin.start();
        }
    }

    const TilloraCurrencySelector::MenuEntry &entry() const { return m_entry; }
    QSize sizeHint() const override
    {
        const bool isSwitch = m_entry.value.startsWith(u"__");
        const qreal title = QFontMetricsF(tilloraFont(13, 700)).horizontalAdvance(m_entry.title);
        const qreal subtitle = QFontMetricsF(tilloraFont(isSwitch ? 10.5 : 11, 400))
                                   .horizontalAdvance(m_entry.subtitle);
        // Room for the switch or the check mark plus a gap of 8. The check mark's room is counted
        // for unselected rows too, so the menu does not change width for want of it when the
        // selection moves. With a widest text of 150, a switch row asks for 150 + 44 + 28 = 222,
        // where 28 is the 14 of padding on each side.
        const qreal trailing = isSwitch ? 36 + 8 : 19 + 8;
        return QSize(int(std::ceil(std::max(title, subtitle) + trailing + 28)), m_entry.height);
    }
    // Mouse and keyboard both end here. A busy row stays enabled, so a second press while a save
    // runs does reach the selector, whose setter then returns at once because its saving flag is
    // set.
    void choose()
    {
        if (m_entry.enabled && m_onChoose) m_onChoose();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Colors colors = Colors::current();
        if (m_entry.enabled && (underMouse() || hasFocus()))
            painter.fillRect(rect(), withAlpha(colors.onSurface, 0.06));

        const QRectF content = QRectF(rect()).adjusted(14, 7, -14, -7);
        const bool isSwitch =
            m_entry.value == QLatin1String(TilloraCurrencySelector::kCompactMoneyValue) ||
            m_entry.value == QLatin1String(TilloraCurrencySelector::kAutoExchangeValue);
        // Unlike in sizeHint, an unselected currency row gives its text the full width, since no
        // check mark is drawn there.
        const qreal trailing = isSwitch ? 36 + 8 : (m_entry.selected ? 19 + 8 : 0);
        const QRectF text = content.adjusted(0, 0, -trailing, 0);
        const qreal fade = (!m_entry.enabled && isSwitch) ? 0.62 : (m_entry.enabled ? 1.0 : 0.45);

        QFont titleFont = tilloraFont(isSwitch || !m_entry.selected ? 13 : 12.5,
                                      isSwitch || !m_entry.selected ? 600 : 700);
        const QFont subtitleFont = tilloraFont(isSwitch ? 10.5 : 11, 400);
        // Title, gap and subtitle are centred as one block. Without a subtitle both the gap and
        // the second height are 0, which leaves the title alone in the middle of the row.
        const qreal h1 = std::ceil(QFontMetricsF(titleFont).height() * 0.92);
        const qreal h2 = m_entry.subtitle.isEmpty() ? 0 : QFontMetricsF(subtitleFont).height();
        const qreal gap = m_entry.subtitle.isEmpty() ? 0 : 2;
        const qreal top = text.center().y() - (h1 + gap + h2) / 2;
        painter.setFont(titleFont);
        painter.setPen(withAlpha(colors.onSurface, fade));
        painter.drawText(
            QRectF(text.left(), top, text.width(), h1),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(titleFont).elidedText(m_entry.title, Qt::ElideRight, text.width()));
        if (!m_entry.subtitle.isEmpty()) {
            painter.setFont(subtitleFont);
            painter.setPen(withAlpha(colors.onSurfaceVariant, fade));
            painter.drawText(QRectF(text.left(), top + h1 + gap, text.width(), h2),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             QFontMetricsF(subtitleFont)
                                 .elidedText(m_entry.subtitle, Qt::ElideRight, text.width()));
        }

        if (isSwitch) {
            if (m_entry.busy)
                paintSpinner(painter, content, m_angle, colors.primary);
            else
                paintSwitch(painter, content, m_entry.switchOn, m_entry.enabled, colors);
        } else if (m_entry.selected) {
            paintGlyph(painter, QRectF(content.right() - 19, content.center().y() - 9.5, 19, 19),
                       QStringLiteral("check"), colors.primary, 19);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            choose();
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            choose();
            return;
        }
        // Keys not handled here go on to the parent menu, which is how Up, Down and Escape work
        // while a row has the focus.
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *) override { update(); }
    void focusOutEvent(QFocusEvent *) override { update(); }

private:
    TilloraCurrencySelector::MenuEntry m_entry;
    std::function<void()> m_onChoose;
    QVariantAnimation m_spin;
    qreal m_angle = 0;
};

// "Display currency", the selected code and the load's error, over a divider.
class MenuHeader : public QWidget
{
public:
    MenuHeader(QString code, std::optional<QString> error, QWidget *parent)
        : QWidget(parent)
        , m_code(std::move(code))
        , m_error(std::move(error))
    {
        setObjectName(QStringLiteral("currencyMenuHeader"));
        setFixedHeight(heightFor());
    }

private:
    bool hasError() const { return m_error && !m_error->trimmed().isEmpty(); }
    // Adds up the same steps that paintEvent walks down, so the two must change together or the
    // divider lands outside the widget. With font heights of 13 and 17 the sum is 12 + 13 + 3 + 17
    // + 7 + 1 = 53; an error with a line height of 14 adds 6 + 28, giving 87.
    int heightFor() const
    {
        qreal h = 12 + QFontMetricsF(tilloraFont(10.5, 600)).height() + 3 +
                  QFontMetricsF(tilloraFont(14, 700)).height() + 7 + 1;
        if (hasError()) h += 6 + 2 * QFontMetricsF(tilloraFont(11, 400)).height();
        return int(std::ceil(h));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Colors colors = Colors::current();
        const qreal w = width() - 28;
        qreal y = 12;
        const QFont label = tilloraFont(10.5, 600);
        painter.setFont(label);
        painter.setPen(colors.onSurfaceVariant);
        const qreal lh = QFontMetricsF(label).height();
        painter.drawText(QRectF(14, y, w, lh), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Display currency"));
        // The error is elided to twice the line width because it wraps over the two lines that
        // heightFor reserved for it further down; the steps of y from here on mirror that method's
        // sum.
        y += lh + 3;
        const QFont code = tilloraFont(14, 700);
        const qreal ch = QFontMetricsF(code).height();
        painter.setFont(code);
        painter.setPen(colors.onSurface);
        painter.drawText(QRectF(14, y, w, ch),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(code).elidedText(m_code, Qt::ElideRight, w));
        y += ch;
        if (hasError()) {
            y += 6;
            const QFont errorFont = tilloraFont(11, 400);
            const qreal eh = 2 * QFontMetricsF(errorFont).height();
            painter.setFont(errorFont);
            painter.setPen(colors.error);
            painter.drawText(QRectF(14, y, w, eh), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             QFontMetricsF(errorFont).elidedText(*m_error, Qt::ElideRight, w * 2));
            y += eh;
        }
        y += 7;
        painter.fillRect(QRectF(0, y, width(), 1), colors.divider);
    }

private:
    QString m_code;
    std::optional<QString> m_error;
};

// The pop-up card holding the header and the entries.
class SelectorMenu : public QWidget
{
public:
    // The popup flag makes this a window of its own although it has a parent, so it can reach
    // beyond the selector's small rectangle, and pressing outside it closes it.
    explicit SelectorMenu(QWidget *owner)
        : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("currencySelectorMenu"));
        // Where transparency shows black, a flat card with a thin border and no shadow margin.
        m_margin = WindowTranslucency::available() ? kMenuShadow : 0;
        if (m_margin > 0) setAttribute(Qt::WA_TranslucentBackground);
        // Closing also destroys the menu. The selector therefore holds it in a QPointer, which
        // turns null when the user dismisses the menu without going through closeMenu().
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(m_margin, m_margin, m_margin, m_margin + 4);
        layout->setSpacing(0);
    }

    // Replaces the whole content. The header and the rows must be new widgets, since those already
    // in the layout are discarded.
    void setEntries(QWidget *header, const QList<QWidget *> &items)
    {
        QLayout *l = layout();
        while (QLayoutItem *item = l->takeAt(0)) {
            // The deletion has to wait for the event loop: flipping a switch rebuilds the menu
            // from inside the pressed row's own event handler, and deleting that row at once would
            // destroy the callback while it runs.
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
        l->addWidget(header);
        l->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
        for (QWidget *item : items)
            l->addWidget(item);
        adjustSize();
    }

    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        // Limits the card and not the window. With a margin of 12, a layout hint of 220 leaves 196
        // for the card, is raised to 238 and comes back as 262; a hint of 400 leaves 376, is cut
        // to 286 and comes back as 310.
        hint.setWidth(std::clamp(hint.width() - 2 * m_margin, kMenuMinWidth, kMenuMaxWidth) +
                      2 * m_margin);
        return hint;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Colors colors = Colors::current();
        const QColor fill = compositeOver(colors.primary, 0.05, colors.surface);
        if (m_margin == 0) {
            painter.fillRect(rect(), fill);
            painter.setPen(QPen(colors.divider, 1));
            // The half pixel inset puts the 1 wide line in the middle of the outermost pixels, so
            // it stays sharp and inside the window.
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        }
        const QRectF card = QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
        paintBoxShadow(painter, card, 12, QColor(0, 0, 0, 56), QPointF(0, 6), 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(card, 12, 12);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            // Moves the focus to the next or previous widget that accepts it, so the arrow keys
            // act like Tab and Shift+Tab among the enabled rows.
            focusNextPrevChild(event->key() == Qt::Key_Down);
            return;
        }
        QWidget::keyPressEvent(event);
    }

public:
    int margin() const { return m_margin; }

private:
    int m_margin = kMenuShadow;
};

} // namespace

TilloraCurrencySelector::TilloraCurrencySelector(bool compact, qreal width, QWidget *parent)
    : TilloraPressableFace(parent)
    , m_compact(compact)
    , m_maxWidth(width)
{
    setObjectName(QStringLiteral("currencySelector"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    // Starting values from what the holders have in memory. If they hold no selected code,
    // m_selected keeps the cached base currency from its initialiser. The face paints nothing
    // until load() has made it ready.
    m_autoExchange = TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay;
    m_compactMoney = TilloraUserSettingsState::snapshot().compactMoneyDisplay;
    const QString stored = TilloraCurrencyState::normalize(TilloraCurrencyState::selectedCode());
    if (!stored.isEmpty()) m_selected = stored;

    m_widthAnimation.setDuration(160);
    m_widthAnimation.setEasingCurve(QEasingCurve::OutCubic);
    // Each step of the animation becomes the new size hint, so the surrounding layout follows the
    // face as it grows or shrinks.
    connect(&m_widthAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_faceWidth = v.toInt();
        updateGeometry();
        update();
    });
    // Set directly so that the face starts at its proper width and does not animate up from 0.
    m_faceWidth = targetFaceWidth();

    connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, this,
            &TilloraCurrencySelector::handleGlobalCurrencyChanged);
    connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, this,
            &TilloraCurrencySelector::handleUserSettingsChanged);
    connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { load(); });
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this, [this] { load(); });
    followTheme(this);
    refreshFace();
    // The task is dropped on purpose: a QCoro coroutine starts at the call and runs on without its
    // task. It comes last so that the connections and the face are already in place when it
    // begins.
    load();
}

TilloraCurrencySelector::~TilloraCurrencySelector()
{
    if (m_menu) m_menu->deleteLater();
}

// In the wide form the text gets 20 of padding, a gap of 3, an arrow of 18 and 6 spare: a text of
// 27 gives 74, and one of 60 gives 107, cut to 98 at the default width. In the compact form a text
// of 24 gives 44, raised to 46.
int TilloraCurrencySelector::targetFaceWidth() const
{
    const QFont font = tilloraFont(m_compact ? 11.5 : 12.5, 600);
    const int text = int(std::ceil(QFontMetricsF(font).horizontalAdvance(m_selected)));
    if (m_compact) return std::clamp(text + 20, 46, 54);
    // std::clamp needs its lower bound not to exceed the upper one, so a requested width below 64
    // counts as 64.
    const int maxWidth = std::max(64, int(m_maxWidth));
    return std::clamp(text + 20 + 3 + 18 + 6, 64, maxWidth);
}

QSize TilloraCurrencySelector::sizeHint() const
{
    // An empty hint, which minimumSizeHint repeats, lets the control give up its place in the
    // layout while the settings load.
    if (!m_ready) return QSize(0, 0);
    return QSize(m_faceWidth, 38);
}

void TilloraCurrencySelector::refreshFace()
{
    setToolTip(m_compact ? m_selected : QStringLiteral("Currency"));
    setAccessibleName(QStringLiteral("Currency: ") + m_selected);
    const int target = targetFaceWidth();
    if (target != m_faceWidth) {
        // Only a face that is already shown glides to its new width. load() stores the new code
        // before setReady(true), which sets the width itself, so the animation serves later
        // changes such as picking another currency.
        if (isVisible() && m_ready) {
            m_widthAnimation.stop();
            m_widthAnimation.setStartValue(m_faceWidth);
            m_widthAnimation.setEndValue(target);
            m_widthAnimation.start();
        } else {
            m_faceWidth = target;
        }
    }
    updateGeometry();
    update();
    refreshMenu();
}

// Makes the control appear or vanish. Leaving the ready state closes the menu, whose rows would
// otherwise show settings that are being read again, and takes the focus policy away from a face
// that paints nothing.
void TilloraCurrencySelector::setReady(bool ready)
{
    if (m_ready == ready) return;
    m_ready = ready;
    if (!ready) closeMenu();
    // Measured from the current m_selected, so callers must store the new code before making the
    // face ready.
    m_faceWidth = targetFaceWidth();
    setFocusPolicy(ready ? Qt::StrongFocus : Qt::NoFocus);
    updateGeometry();
    update();
}

void TilloraCurrencySelector::paintEvent(QPaintEvent *)
{
    if (!m_ready) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colors colors = Colors::current();
    const bool error = m_error.has_value();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(error ? colors.error : withAlpha(colors.outlineVariant, 0.72), 1));
    QColor fill = colors.surface;
    if (isPressed())
        fill = compositeOver(colors.primary, 0.12, fill);
    else if (isHovered() || hasFocus())
        fill = compositeOver(colors.onSurface, 0.05, fill);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 10, 10);

    const QFont font = tilloraFont(m_compact ? 11.5 : 12.5, 600);
    painter.setFont(font);
    painter.setPen(colors.onSurface);
    const QRectF content = box.adjusted(m_compact ? 8 : 10, m_compact ? 7 : 8, m_compact ? -8 : -10,
                                        m_compact ? -7 : -8);
    if (m_compact) {
        painter.drawText(
            content, Qt::AlignCenter | Qt::TextSingleLine,
            QFontMetricsF(font).elidedText(m_selected, Qt::ElideRight, content.width()));
        return;
    }
    const qreal arrow = 18;
    // The text may take what the arrow and its gap leave. In a face 74 wide the content is 73 - 20
    // = 53, so 32 remain; a text of 27 fits and the row of 27 + 3 + 18 = 48 is centred as a whole.
    const qreal textWidth = std::min<qreal>(QFontMetricsF(font).horizontalAdvance(m_selected),
                                            content.width() - arrow - 3);
    const qreal rowWidth = textWidth + 3 + arrow;
    const qreal left = content.center().x() - rowWidth / 2;
    painter.drawText(QRectF(left, content.top(), textWidth, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(m_selected, Qt::ElideRight, textWidth));
    paintGlyph(painter,
               QRectF(left + textWidth + 3, content.center().y() - arrow / 2, arrow, arrow),
               QStringLiteral("keyboard_arrow_down"),
               error ? colors.error : colors.onSurfaceVariant, int(arrow));
}

// Builds the rows from the members alone, the two switches first and then one row per menu code.
// The currency rows stay listed but disabled while switching is not allowed.
QList<TilloraCurrencySelector::MenuEntry> TilloraCurrencySelector::menuEntries() const
{
    QList<MenuEntry> entries;
    MenuEntry autoExchange;
    autoExchange.value = QLatin1String(kAutoExchangeValue);
    autoExchange.title = QStringLiteral("Auto exchange");
    autoExchange.subtitle = m_businessAllows
                                ? QStringLiteral("Convert display totals to selected currency")
                                : QStringLiteral("Disabled in business settings");
    autoExchange.enabled = m_businessAllows;
    // Shown as off when the business forbids it, even if the user's own setting is on;
    // m_autoExchange keeps that setting unchanged.
    autoExchange.switchOn = m_businessAllows && m_autoExchange;
    autoExchange.busy = m_savingAutoExchange;
    autoExchange.height = 62;
    entries.push_back(autoExchange);

    MenuEntry compact;
    compact.value = QLatin1String(kCompactMoneyValue);
    compact.title = QStringLiteral("Compact money");
    compact.switchOn = m_compactMoney;
    compact.busy = m_savingCompact;
    compact.height = 56;
    entries.push_back(compact);

    for (const QString &code : m_menuCodes) {
        MenuEntry entry;
        entry.value = code;
        entry.title = code;
        const QString label = TilloraCurrencies::labelFor(code);
        const QString prefix = code + QStringLiteral(" - ");
        // Drops the code that the title already shows: a label "USD - US Dollar" leaves "US
        // Dollar". A label of another form gives no subtitle.
        if (label.startsWith(prefix)) entry.subtitle = label.mid(prefix.size());
        entry.enabled = m_switchingAllowed;
        entry.selected = code == m_selected;
        entry.height = 54;
        entries.push_back(entry);
    }
    return entries;
}

void TilloraCurrencySelector::openMenu()
{
    if (!m_ready) return;
    closeMenu();
    auto *menu = new SelectorMenu(this);
    // Stored before refreshMenu(), which does nothing while m_menu is null. The menu must also be
    // filled and sized before it is placed, because the position depends on its width and height.
    m_menu = menu;
    refreshMenu();
    menu->adjustSize();
    const int margin = menu->margin();
    // Moving back by the margin lines up the card, not its shadow, with the face, 8 below it.
    QPoint pos = mapToGlobal(QPoint(0, height() + 8)) - QPoint(margin, margin);
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        pos.setX(
            std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - menu->width())));
        // Without room below, the menu goes above the face. With the face at y 700 and 38 high, a
        // menu of 300 and a margin of 12, it would start at 734 and end at 1034; if the screen
        // ends at 1000 it moves to 700 - 300 - 8 + 12 = 404, where the card ends at 692, again 8
        // from the face.
        if (pos.y() + menu->height() > area.bottom())
            pos.setY(
                std::max(area.top(), mapToGlobal(QPoint(0, 0)).y() - menu->height() - 8 + margin));
    }
    menu->move(pos);
    menu->show();
    menu->setFocus();
}

void TilloraCurrencySelector::closeMenu()
{
    if (m_menu) m_menu->close();
    // Cleared at once because the closed menu is destroyed a little later, and refreshMenu() must
    // not fill it in the meantime.
    m_menu = nullptr;
}

void TilloraCurrencySelector::refreshMenu()
{
    // The cast holds because openMenu() is the one place that stores a menu here, and it stores a
    // SelectorMenu.
    auto *menu = static_cast<SelectorMenu *>(m_menu.data());
    if (!menu) return;
    auto *header = new MenuHeader(m_selected, m_error, menu);
    QList<QWidget *> items;
    QPointer<TilloraCurrencySelector> self(this);
    for (const MenuEntry &entry : menuEntries()) {
        const QString value = entry.value;
        items.push_back(new MenuItem(
            entry,
            [self, value] {
                if (!self) return;
                // A switch keeps the menu open; a currency closes it.
                if (!value.startsWith(u"__")) self->closeMenu();
                self->choose(value);
            },
            menu));
    }
    menu->setEntries(header, items);
}

// Takes the value by copy, since the coroutine may still need it after the row that passed it has
// been deleted. A switch is flipped relative to the current member, not to what the row showed.
QCoro::Task<> TilloraCurrencySelector::choose(QString value)
{
    if (value == QLatin1String(kCompactMoneyValue))
        co_await setCompactMoneyDisplay(!m_compactMoney);
    else if (value == QLatin1String(kAutoExchangeValue))
        co_await setAutoExchangeMoneyDisplay(!m_autoExchange);
    else
        co_await selectCurrency(value);
}

QCoro::Task<> TilloraCurrencySelector::reload()
{
    co_await load();
}

// Hides the face, reads the settings and shows the result, or the cached base currency with an
// error when a step fails. It can run several times at once, as each counter change may start it
// again.
QCoro::Task<> TilloraCurrencySelector::load()
{
    QPointer<TilloraCurrencySelector> self(this);
    // With loads 1 and 2 running, m_loadTicket is 2; load 1 then fails its comparison whenever it
    // finishes and leaves the members alone. m_loading still drops from 2 to 0, because both count
    // themselves out.
    const int ticket = ++m_loadTicket;
    ++m_loading;
    // Makes done() count once: if something throws after the call in the try block, the second
    // call after the catch changes nothing.
    bool counted = true;
    auto done = [&] {
        if (counted && self) --self->m_loading;
        counted = false;
    };

    m_error.reset();
    setReady(false);
    m_switchingAllowed = TilloraBusinessSettingsState::autoCurrencyExchangeEnabled() &&
                         TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay;
    m_businessAllows = TilloraBusinessSettingsState::autoCurrencyExchangeEnabled();

    std::exception_ptr failure;
    try {
        co_await TilloraCurrencyState::restore();
        co_await TilloraUserSettingsState::restore();
        if (!self) co_return;
        m_compactMoney = TilloraUserSettingsState::snapshot().compactMoneyDisplay;
        m_autoExchange = TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay;

        // The first load, started by the constructor, may share a read that is already running;
        // later ones follow a change or an explicit reload and ask again.
        const TilloraBusinessCurrencySettings settings = co_await readBusinessSettings(ticket == 1);
        TilloraUserSettingsSnapshot user;
        // Failing to read the user's settings does not fail the load: the values in memory are
        // used and the currencies still appear.
        try {
            user = co_await TilloraUserSettingsState::load();
        } catch (...) {
            user = TilloraUserSettingsState::snapshot();
        }
        const bool businessAllows = settings.autoCurrencyExchangeEnabled;
        const bool switching = businessAllows && user.autoExchangeMoneyDisplay;
        // This holder's counter is connected to load(). If the call moves it, a newer load takes
        // over and this one stops at the ticket check below.
        co_await TilloraBusinessSettingsState::apply(businessFlags(settings));

        const QString base = settings.baseCurrency.trimmed().toUpper();
        const QStringList codes = currencyCodes(settings);
        const QStringList menuCodes = businessAllows ? codes : QStringList{base};
        // (No co_await inside ?:: GCC 12 destroys its temporaries twice.)
        QString selected = base;
        // The shared selection counts only when both the business and the user allow exchange.
        // With base EUR and the user's switch off, the face shows EUR whatever currency was
        // selected before.
        if (switching) selected = co_await TilloraCurrencyState::ensureSelection(codes, base);

        done();
        if (!self || ticket != m_loadTicket) co_return;
        m_menuCodes = menuCodes;
        m_selected = selected;
        m_base = base;
        m_switchingAllowed = switching;
        m_businessAllows = businessAllows;
        m_compactMoney = user.compactMoneyDisplay;
        m_autoExchange = user.autoExchangeMoneyDisplay;
        setReady(true);
        refreshFace();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    done();
    if (!self || ticket != m_loadTicket) co_return;
    // Falls back to the base currency this device last read, with switching off. If there is none,
    // the code is empty and the menu holds just the two switches.
    m_base = TilloraCurrencies::cachedBaseCurrency();
    m_selected = m_base;
    m_menuCodes = m_base.isEmpty() ? QStringList() : QStringList{m_base};
    m_switchingAllowed = false;
    m_businessAllows = false;
    m_error = currencyMessage(failure);
    setReady(true);
    refreshFace();
}

QCoro::Task<> TilloraCurrencySelector::selectCurrency(QString code)
{
    const QString normal = code.trimmed().toUpper();
    // The code must be one the menu offers, compared trimmed and in capitals, so " usd " passes as
    // "USD" when that is listed. Anything else leaves the shared selection untouched.
    if (!m_switchingAllowed || !m_menuCodes.contains(normal)) co_return;
    QPointer<TilloraCurrencySelector> self(this);
    co_await TilloraCurrencyState::selectCurrency(normal);
    if (!self) co_return;
    m_selected = normal;
    refreshFace();
}

// Shows the new value with a spinner before the save ends, then takes over what the save returned,
// or goes back to the holder's value and shows a message if it failed.
QCoro::Task<> TilloraCurrencySelector::setCompactMoneyDisplay(bool value)
{
    if (m_savingCompact || value == m_compactMoney) co_return;
    QPointer<TilloraCurrencySelector> self(this);
    m_savingCompact = true;
    // Set before waiting, so that if the holder announces this same value during the save,
    // handleUserSettingsChanged sees no difference in it and does not rebuild the menu for it.
    m_compactMoney = value;
    refreshMenu();
    bool failed = false;
    try {
        const TilloraUserSettingsSnapshot saved =
            co_await TilloraUserSettingsState::setCompactMoneyDisplay(value);
        if (self) m_compactMoney = saved.compactMoneyDisplay;
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        m_compactMoney = TilloraUserSettingsState::snapshot().compactMoneyDisplay;
        showTilloraSnackBar(
            window(), tilloraSnackBar(QStringLiteral("Unable to update compact money setting.")));
    }
    // Cleared before the rebuild, since the row takes its spinner from this flag.
    m_savingCompact = false;
    refreshMenu();
}

// Works like the compact setter, but this switch also decides which currency is displayed, so a
// successful save is followed by a full load. It does nothing while the business forbids exchange.
QCoro::Task<> TilloraCurrencySelector::setAutoExchangeMoneyDisplay(bool value)
{
    if (m_savingAutoExchange || !m_businessAllows || value == m_autoExchange) co_return;
    QPointer<TilloraCurrencySelector> self(this);
    m_savingAutoExchange = true;
    m_autoExchange = value;
    // Follows the switch at once, so the rebuilt menu enables or disables its currency rows
    // without waiting for the save.
    m_switchingAllowed = m_businessAllows && value;
    refreshMenu();
    bool failed = false;
    try {
        const TilloraUserSettingsSnapshot saved =
            co_await TilloraUserSettingsState::setAutoExchangeMoneyDisplay(value);
        if (self) {
            m_autoExchange = saved.autoExchangeMoneyDisplay;
            m_switchingAllowed = m_businessAllows && m_autoExchange;
        }
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        m_autoExchange = TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay;
        m_switchingAllowed = m_businessAllows && m_autoExchange;
        showTilloraSnackBar(
            window(), tilloraSnackBar(QStringLiteral("Unable to update auto exchange setting.")));
    } else {
        // The load hides the face and closes the menu while it reads. The saving flag stays set
        // until it returns, so another flip in that time is ignored.
        co_await load();
        if (!self) co_return;
    }
    m_savingAutoExchange = false;
    refreshMenu();
}

// Follows a selection made elsewhere in the program. While switching is not allowed the face stays
// on the base currency, so the change is ignored; otherwise the selection is resolved against this
// menu's codes with the base passed along.
void TilloraCurrencySelector::handleGlobalCurrencyChanged()
{
    if (!m_switchingAllowed) return;
    const QString resolved = TilloraCurrencyState::resolve(m_menuCodes, m_base);
    if (resolved == m_selected) return;
    m_selected = resolved;
    refreshFace();
}

void TilloraCurrencySelector::handleUserSettingsChanged()
{
    const TilloraUserSettingsSnapshot snapshot = TilloraUserSettingsState::snapshot();
    // A difference here means the settings were changed outside this control or its members are
    // behind; equal values skip the rebuild.
    if (snapshot.compactMoneyDisplay != m_compactMoney ||
        snapshot.autoExchangeMoneyDisplay != m_autoExchange) {
        m_compactMoney = snapshot.compactMoneyDisplay;
        m_autoExchange = snapshot.autoExchangeMoneyDisplay;
        refreshMenu();
    }
    if (snapshot.autoExchangeMoneyDisplay != m_switchingAllowed) load();
}

} // namespace mirvanto
