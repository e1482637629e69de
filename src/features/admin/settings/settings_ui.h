#pragma once

#include "features/admin/settings/models/detail_item.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_panel.h"

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QResizeEvent;
class QVBoxLayout;

namespace mirvanto {

class TilloraLabel;

// Pieces the settings sections share.
namespace settings_ui {

// The kit's painted panel with 12 px between its items.
class Panel : public TilloraPanel
{
public:
    explicit Panel(QWidget *parent, int padding = 12)
        : TilloraPanel(parent, padding, 12)
    {}
};

// Puts an empty body into `owner`'s layout in place of `body`, which is hidden and deleted later
// (a control of it may be what asked for the new one); the new column has no margins and
// `spacing`.
QVBoxLayout *replaceBody(QWidget *owner, QWidget *&body, int spacing);

// A section of the settings page, at most `maxWidth` wide, whose body is built again, whole,
// whenever its width crosses one of `breakpoints`.
class RebuiltSection : public QWidget
{
public:
    RebuiltSection(const QString &objectName, QList<int> breakpoints, int maxWidth,
                   QWidget *parent);

protected:
    // Builds the body and runs `load` once the event loop turns. Call it last in the
    // constructor of the section (rebuild is its own).
    void start(std::function<void()> load);
    virtual void rebuild() = 0;
    // replaceBody of the section's body.
    QVBoxLayout *newBody(int spacing);
    void resizeEvent(QResizeEvent *event) override;

    QWidget *m_body = nullptr;

private:
    int bandAt(int width) const;
    QList<int> m_breakpoints;
    int m_band = -1;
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

// A list of choices that could not be loaded, as one line: what failed (`title`), the reason
// under it when it says more, and "Retry" (busy while `retrying`). Object names `name` and
// `retryName`.
QWidget *loadFailureLine(const QString &name, const QString &retryName, const QString &title,
                         const QString &reason, bool retrying, std::function<void()> retry,
                         QWidget *parent);

TilloraLabel *text(const QString &value, int size, int weight, bool muted, QWidget *parent);
// A drop-down under its caption, 40 px high, in the kit's input style: `box` holds both; the
// caller fills the drop-down and adds `box` to its layout.
struct CaptionedCombo
{
    QWidget *box = nullptr;
    QComboBox *combo = nullptr;
};
CaptionedCombo captionedCombo(const QString &caption, const QString &name, int maxVisibleItems,
                              QWidget *parent);
// A label in `color`: a fixed colour, or a role (settings_ui::primaryRole, theme_role::danger,
// module_kit::muted, ...) read again whenever the theme changes.
TilloraLabel *coloured(const QString &value, int size, int weight,
                       const module_kit::KitColor &color, QWidget *parent);
// A section's panel (at most 980 wide) starting with its title and subtitle.
QWidget *formBody(const QString &title, const QString &subtitle, QWidget *parent,
                  QVBoxLayout **column);
// How a details table draws its rows; the business details and the profile draw theirs a little
// apart. A gap of -1 is the layout's own.
struct DetailsLook
{
    // The object name of each value label: this followed by the row's label.
    QString valueName;
    int tableIcon = 16;
    int labelWeight = 600;
    int valueWeight = 400;
    int labelStretch = 2;
    int valueStretch = 3;
    int columnGap = -1;
    int cardIcon = 18;
    int cardValueSize = 13;
    int cardTextGap = -1;
};
// The rows as Field and Value columns in one panel with `table`, else one card per row.
QWidget *detailsTable(const QString &objectName, const QList<DetailItem> &items, bool table,
                      const DetailsLook &look, QWidget *parent);

// The active palette's primary colour, and it at an alpha.
QColor primary(double alpha = 1.0);
// The same at full strength, as a role for coloured().
QColor primaryRole();

// A file the user picked, with its bytes.
struct PickedFile
{
    QByteArray bytes;
    QString name;
};
// Opens the file dialog (filter as QFileDialog takes it) and reads the file; none when the
// pick was cancelled, no bytes (with the file's name) when the file could not be read.
QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, QString title, QString nameFilter);
// Tests: answers every pick with what `pick` gives for the filter (none: cancelled).
void setFilePickerForTests(std::function<std::optional<PickedFile>(const QString &filter)> pick);

} // namespace settings_ui

} // namespace mirvanto
