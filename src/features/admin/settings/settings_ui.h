#pragma once

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraLabel;

// Pieces the settings sections share.
namespace settings_ui {

// A box on the module surface with a 1 px border in the module border colour (or `border`).
class Panel : public QFrame
{
public:
    explicit Panel(QWidget *parent, int padding = 12);
    void setBorderColor(const QColor &color)
    {
        m_border = color;
        update();
    }
    void setFill(const QColor &color)
    {
        m_fill = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_border;
    QColor m_fill;
};

// The error box of a form: the message in the theme's error colour on a light tint of it,
// hidden while there is none. Object name as given.
class ErrorBox : public Panel
{
public:
    ErrorBox(const QString &name, QWidget *parent);
    void setMessage(const std::optional<QString> &message);
    QString message() const;

private:
    TilloraLabel *m_label = nullptr;
};

TilloraLabel *text(const QString &value, int size, int weight, bool muted, QWidget *parent);
// A label in a fixed colour.
TilloraLabel *coloured(const QString &value, int size, int weight, const QColor &color,
                       QWidget *parent);
// A section's panel (at most 980 wide) starting with its title and subtitle.
QWidget *formBody(const QString &title, const QString &subtitle, QWidget *parent,
                  QVBoxLayout **column);
// The active palette's primary colour, and it at an alpha.
QColor primary(double alpha = 1.0);
QColor withAlpha(QColor color, double alpha);

// A file the user picked, with its bytes.
struct PickedFile
{
    QByteArray bytes;
    QString name;
};
// Opens the file dialog (filter as QFileDialog takes it) and reads the file; none when the
// pick was cancelled or the file could not be read.
QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, QString title, QString nameFilter);
// Tests: answers every pick with what `pick` gives for the filter (none: cancelled).
void setFilePickerForTests(std::function<std::optional<PickedFile>(const QString &filter)> pick);

} // namespace settings_ui

} // namespace mirvanto
