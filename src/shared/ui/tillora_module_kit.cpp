/*
 * Makes the labels, boxes, glyphs and lines that module screens are built from, and keeps their
 * colours in step with the theme. A KitColor is resolved each time a sheet or pixmap is made, so
 * making it again gives the new theme's look. Labels and boxes created here with a themed colour
 * carry their own sheet function and run it again after palette events; other widgets get a named
 * follower object through followTheme(). Styling a widget again has to replace that function or
 * delete that follower, or the old look would return at the next theme change.
 */
#include "shared/ui/tillora_module_kit.h"

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSize>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace mirvanto::module_kit {

namespace {

// Serves both dividers. The first constructor fixes only the height and leaves the length to the
// layout, the second fixes both sides. No colour is stored, so there is none to renew.
class BorderLine : public QWidget
{
public:
    explicit BorderLine(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followTheme(this);
    }
    BorderLine(QSize size, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(size);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), border());
    }
};

// Keeps a label's full text and shows it elided to the label's width.
class Elider : public QObject
{
public:
    // The full text is taken once, here, so the label needs its final text first: one set later is
    // overwritten from m_full at the next resize. Ignoring the width hint keeps the shortened text
    // from deciding the label's width. As the label's child, the filter is deleted with it.
    Elider(QLabel *label)
        : QObject(label)
        , m_full(label->text())
    {
        label->installEventFilter(this);
        label->setMinimumWidth(12);
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        label->setToolTip(m_full);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *l = static_cast<QLabel *>(watched);
            const QMargins around = l->contentsMargins();
            // The room left for the text itself: a label resized to 120 px, with contents margins
            // of 4 on each side and a margin of 2, leaves 120 - 4 - 4 - 4 = 108.
            const int width = static_cast<QResizeEvent *>(event)->size().width() - around.left() -
                              around.right() - 2 * l->margin();
            l->setText(l->fontMetrics().elidedText(m_full, Qt::ElideRight, width));
        }
        // The label still has to handle the event itself, so it is not swallowed.
        return false;
    }

private:
    QString m_full;
};

} // namespace

void elide(QLabel *label)
{
    // Once per label: a second Elider could take a text already shortened for the full one.
    new Elider(label);
}

// This and the functions below read the theme at each call, so they can be passed as KitColor
// roles. A colour kept from one of them stays as it was when the theme changes.
QColor primary()
{
    return TilloraKitColors::current().palette.primary;
}

QColor iconColor()
{
    return TilloraKitColors::current().palette.icon;
}

QColor text()
{
    return OperationsThemeColors::operationsText();
}

QColor muted()
{
    return OperationsThemeColors::operationsMuted();
}

QColor surface()
{
    return OperationsThemeColors::operationsSurface();
}

QColor border()
{
    return OperationsThemeColors::operationsBorder();
}

QColor tableHeader()
{
    return OperationsThemeColors::operationsTableHeader();
}

QColor withAlpha(const QColor &color, double alpha)
{
    QColor c = color;
    c.setAlphaF(float(alpha));
    return c;
}

// Scales the alpha where withAlpha() replaces it: at alpha 0.5, fade(c, 0.5) gives 0.25 and
// withAlpha(c, 0.5) gives 0.5. A share of 1.4 counts as 1.
QColor fade(const QColor &color, double share)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(share, 0.0, 1.0) * color.alphaF()));
    return c;
}

namespace {

QString labelSheet(const QColor &color)
{
    return QStringLiteral("color: %1; background: transparent; border: none;")
        .arg(color.name(QColor::HexArgb));
}

// A sheet also reaches child widgets, and a QLabel is a QFrame too, so the selector names the
// frame to keep the border off what stands inside. `name` must therefore be the frame's object
// name, or the rule matches nothing.
QString boxSheet(const QString &name, int radius, const QColor &fill, const QColor &border)
{
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                          "border-radius: %4px; }")
        .arg(name, fill.name(QColor::HexArgb), border.name(QColor::HexArgb))
        .arg(radius);
}

// Sets a widget's sheet again, a turn after the application's palette changed: the theme's
// roles are read anew then. Not at once, as Qt sends these events while it repolishes every
// widget; and only when the sheet differs, so setting it starts nothing again. A sheet set on the
// widget from outside (a pill's own look) is kept: the widget stops following then.
template <typename Base> class ThemedKitWidget : public Base
{
public:
    // Only stores the function. The maker calls applySheet() once the widget is set up.
    template <typename... Args>
    explicit ThemedKitWidget(std::function<QString()> sheet, Args &&...args)
        : Base(std::forward<Args>(args)...)
        , m_sheet(std::move(sheet))
    {}

    void applySheet()
    {
        m_applied = m_sheet();
        Base::setStyleSheet(m_applied);
    }
    // A later look given to the same widget (styleBox, dressLabel) replaces the first one.
    void setSheet(std::function<QString()> sheet)
    {
        // Applying at once also makes m_applied match the widget again, so one that had stopped
        // following takes it up anew.
        m_sheet = std::move(sheet);
        applySheet();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        Base::changeEvent(event);
        const QEvent::Type type = event->type();
        if ((type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange) &&
            !m_pending) {
            // One theme change can send several events. The first sets the flag and starts the
            // timer, the others find it set, and the sheet is made once. With `this` as context
            // the timer does not fire into a deleted widget.
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                if (Base::styleSheet() != m_applied) return;
                const QString sheet = m_sheet();
                if (sheet == m_applied) return;
                m_applied = sheet;
                Base::setStyleSheet(sheet);
            });
        }
    }

private:
    std::function<QString()> m_sheet;
    QString m_applied;
    bool m_pending = false;
};

} // namespace

QLabel *dressLabel(QLabel *l, double px, int weight, const KitColor &color)
{
    l->setTextFormat(Qt::PlainText);
    l->setFont(tilloraFont(px, weight));
    // ThemedKitWidget is a template without Q_OBJECT, so qobject_cast could not tell it from a
    // plain QLabel.
    if (auto *themed = dynamic_cast<ThemedKitWidget<QLabel> *>(l)) {
        themed->setSheet([color] { return labelSheet(color.resolve(&text)); });
        return l;
    }
    l->setStyleSheet(labelSheet(color.resolve(&text)));
    static const QString followerName = QStringLiteral("moduleKitLabelColour");
    // Done even when the new colour is fixed: a follower left from an earlier role would paint
    // that role again at the next theme change. Deleting null, on a first dressing, does nothing.
    delete l->findChild<QObject *>(followerName, Qt::FindDirectChildrenOnly);
    if (color.followsTheme()) {
        QPointer<QLabel> guard(l);
        QObject *follower = followTheme(l, [guard, color] {
            if (guard) guard->setStyleSheet(labelSheet(color.resolve(&text)));
        });
        follower->setObjectName(followerName);
    }
    return l;
}

QLabel *label(const QString &value, double px, int weight, const KitColor &color, QWidget *parent)
{
    // True for an unset colour as well, since that stands for the text role. A fixed colour needs
    // just a plain QLabel.
    if (color.followsTheme()) {
        auto *l = new ThemedKitWidget<QLabel>([color] { return labelSheet(color.resolve(&text)); },
                                              value, parent);
        // Shows a value such as "<b>" as typed instead of reading it as markup.
        l->setTextFormat(Qt::PlainText);
        l->setFont(tilloraFont(px, weight));
        l->applySheet();
        return l;
    }
    auto *l = new QLabel(value, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(tilloraFont(px, weight));
    l->setStyleSheet(labelSheet(color.resolve(&text)));
    return l;
}

void styleBox(QFrame *frame, int radius, const KitColor &fill, const KitColor &borderColor)
{
    if (auto *themed = dynamic_cast<ThemedKitWidget<QFrame> *>(frame)) {
        // Reads the object name whenever the sheet is made, so the frame must have its name before
        // it is styled. Holding `frame` bare is fine, as the function lives inside that same
        // frame.
        themed->setSheet([frame, radius, fill, borderColor] {
            return boxSheet(frame->objectName(), radius, fill.resolve(&surface),
                            borderColor.resolve(&border));
        });
        return;
    }
    frame->setStyleSheet(boxSheet(frame->objectName(), radius, fill.resolve(&surface),
                                  borderColor.resolve(&border)));
    // Styled again (a selected card), the frame follows only its latest look.
    static const QString followerName = QStringLiteral("moduleKitBoxColour");
    delete frame->findChild<QObject *>(followerName, Qt::FindDirectChildrenOnly);
    if (fill.followsTheme() || borderColor.followsTheme()) {
        QPointer<QFrame> guard(frame);
        QObject *follower = followTheme(frame, [guard, radius, fill, borderColor] {
            if (guard)
                guard->setStyleSheet(boxSheet(guard->objectName(), radius, fill.resolve(&surface),
                                              borderColor.resolve(&border)));
        });
        follower->setObjectName(followerName);
    }
}

QFrame *box(const QString &objectName, int radius, const KitColor &fill,
            const KitColor &borderColor, QWidget *parent)
{
    // One themed side is enough for the themed frame: a fixed border with no fill given still
    // follows, since the fill is then the surface role.
    if (!fill.followsTheme() && !borderColor.followsTheme()) {
        auto *frame = new QFrame(parent);
        frame->setObjectName(objectName);
        frame->setStyleSheet(
            boxSheet(objectName, radius, fill.resolve(&surface), borderColor.resolve(&border)));
        return frame;
    }
    auto *frame = new ThemedKitWidget<QFrame>(
        [objectName, radius, fill, borderColor] {
            return boxSheet(objectName, radius, fill.resolve(&surface),
                            borderColor.resolve(&border));
        },
        parent);
    frame->setObjectName(objectName);
    frame->applySheet();
    return frame;
}

void themedSheet(QWidget *widget, std::function<QString()> sheet)
{
    if (auto *themed = dynamic_cast<ThemedKitWidget<QLabel> *>(widget)) {
        themed->setSheet(std::move(sheet));
        return;
    }
    if (auto *themed = dynamic_cast<ThemedKitWidget<QFrame> *>(widget)) {
        themed->setSheet(std::move(sheet));
        return;
    }
    // Has to run before `sheet` is moved into the follower below.
    widget->setStyleSheet(sheet());
    // Set again (a state that changes the sheet), the widget follows only its latest sheet.
    static const QString followerName = QStringLiteral("moduleKitSheet");
    delete widget->findChild<QObject *>(followerName, Qt::FindDirectChildrenOnly);
    QPointer<QWidget> guard(widget);
    QObject *follower = followTheme(widget, [guard, sheet = std::move(sheet)] {
        if (!guard) return;
        const QString now = sheet();
        if (now != guard->styleSheet()) guard->setStyleSheet(now);
    });
    follower->setObjectName(followerName);
}

void themedPixmap(QLabel *label, std::function<QPixmap()> paint)
{
    static const QString followerName = QStringLiteral("moduleKitPixmap");
    delete label->findChild<QObject *>(followerName, Qt::FindDirectChildrenOnly);
    label->setPixmap(paint());
    QPointer<QLabel> guard(label);
    // The key tells the follower's own picture from one set outside, and is shared so that the
    // callback can update it. If the label shows key 7 and the new theme paints key 9, 9 is set
    // and stored. If someone then sets key 12, 12 differs from 9 and the follower leaves the label
    // alone.
    auto shown = std::make_shared<qint64>(label->pixmap().cacheKey());
    QObject *follower = followTheme(label, [guard, shown, paint = std::move(paint)] {
        // A picture set from outside (another state's icon) is the label's own now.
        if (!guard || guard->pixmap().cacheKey() != *shown) return;
        const QPixmap now = paint();
        if (now.cacheKey() == *shown) return;
        guard->setPixmap(now);
        *shown = guard->pixmap().cacheKey();
    });
    follower->setObjectName(followerName);
}

QLabel *glyph(const QString &name, const KitColor &color, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Captures nothing, so it converts to the plain function pointer that resolve() takes.
    const auto applicationText = [] {
        return QGuiApplication::palette().color(QPalette::WindowText);
    };
    if (color.followsTheme())
        themedPixmap(l, [name, color, size, applicationText] {
            return TilloraIcons::pixmap(name, color.resolve(applicationText), size);
        });
    else
        l->setPixmap(TilloraIcons::pixmap(name, color.resolve(applicationText), size));
    l->setFixedSize(size, size);
    l->setProperty("glyph", name);
    l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return l;
}

QWidget *spinner(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("moduleSpinner"));
    auto *layout = new QVBoxLayout(holder);
    auto *bar = new QProgressBar(holder);
    // An empty range puts QProgressBar in its busy state.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 4);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return holder;
}

QWidget *divider(QWidget *parent)
{
    return new BorderLine(parent);
}

QWidget *verticalDivider(int length, int thickness, QWidget *parent)
{
    // QSize takes the width first: a length of 24 with the default thickness gives 1 by 24.
    return new BorderLine(QSize(thickness, length), parent);
}

} // namespace mirvanto::module_kit
