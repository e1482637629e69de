#include "features/admin/settings/settings_ui.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_label.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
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

Panel::Panel(QWidget *parent, int padding)
    : QFrame(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border.isValid() ? m_border : OperationsThemeColors::operationsBorder(), 1));
    p.setBrush(m_fill.isValid() ? m_fill : OperationsThemeColors::operationsSurface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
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
    setFill(withAlpha(error(), 0.10));
    hide();
}

void ErrorBox::setMessage(const std::optional<QString> &message)
{
    m_label->setPlainText(message.value_or(QString()));
    setFill(withAlpha(ThemeController::theme().scheme.error, 0.10));
    setVisible(message.has_value());
}

QString ErrorBox::message() const
{
    return isHidden() ? QString() : m_label->plainText();
}

TilloraLabel *text(const QString &value, int size, int weight, bool muted, QWidget *parent)
{
    auto *label = new TilloraLabel(
        value, TilloraTextStyle{}.withSize(size).withWeight(weight),
        muted ? TilloraLabel::onSurfaceVariant() : TilloraLabel::onSurface(), parent);
    label->setWordWrap(true);
    return label;
}

TilloraLabel *coloured(const QString &value, int size, int weight, const QColor &color,
                       QWidget *parent)
{
    auto *label = new TilloraLabel(value, TilloraTextStyle{}.withSize(size).withWeight(weight),
                                   TilloraLabel::fixed(color), parent);
    label->setWordWrap(true);
    return label;
}

QWidget *formBody(const QString &title, const QString &subtitle, QWidget *parent,
                  QVBoxLayout **column)
{
    auto *panel = new Panel(parent, 16);
    panel->setMaximumWidth(980);
    auto *layout = static_cast<QVBoxLayout *>(panel->layout());
    auto *heading = text(title, 14, 600, false, panel);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(heading);
    layout->addSpacing(-10);
    layout->addWidget(text(subtitle, 12, 400, true, panel));
    *column = layout;
    return panel;
}

QColor primary(double alpha)
{
    return withAlpha(tilloraPalette().primary, alpha);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(qBound(0.0, alpha, 1.0) * color.alphaF()));
    return color;
}

QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, QString title, QString nameFilter)
{
    if (testPicker()) co_return testPicker()(nameFilter);
    QCoro::Task<std::optional<QString>> picking = pickExistingFile(parent, title, nameFilter);
    const std::optional<QString> path = co_await picking;
    if (!path) co_return std::nullopt;
    // A backup can be large: read it off the GUI thread.
    const auto read = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QFuture<QByteArray> reading = QtConcurrent::run(read, *path);
    QByteArray bytes = co_await reading;
    if (bytes.isEmpty()) co_return std::nullopt;
    co_return PickedFile{std::move(bytes), QFileInfo(*path).fileName()};
}

void setFilePickerForTests(std::function<std::optional<PickedFile>(const QString &filter)> pick)
{
    testPicker() = std::move(pick);
}

} // namespace mirvanto::settings_ui
