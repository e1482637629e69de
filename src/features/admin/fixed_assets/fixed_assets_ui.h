#pragma once

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QColor>
#include <QFrame>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QScrollArea;
class QVBoxLayout;

#include "shared/ui/tillora_module_kit.h"

namespace mirvanto {

class TilloraTextField;

// The small views and form builders every section of the fixed-assets page uses.
namespace fixed_assets_ui {

using module_kit::border;
using module_kit::box;
using module_kit::glyph;
using module_kit::iconColor;
using module_kit::label;
using module_kit::muted;
using module_kit::primary;
using module_kit::surface;
using module_kit::tableHeader;
using module_kit::text;
using module_kit::withAlpha;

// A titled box; with `expand` the child takes the remaining height.
QFrame *panel(const QString &title, QWidget *child, bool expand = false);
// The centred empty state: icon, message and an optional primary action.
QWidget *emptyState(const QString &message, const QString &actionLabel = {},
                    std::function<void()> action = {});
// The amber view-only strip.
QFrame *accessBanner();
QLabel *statusPill(const QString &status);
QWidget *statusIcon(const QString &status);
QFrame *miniValue(const QString &label, const QString &value, bool highlight = false);
QFrame *sectionActionBar(const QString &title, const QString &subtitle, const QString &icon,
                         const QString &actionLabel, std::function<void()> action);
QLabel *formSectionLabel(const QString &text);
QFrame *formInfo(const QString &icon, const QString &text);

// A text field of a form; with a required message it fails when blank.
TilloraTextField *field(const QString &objectName, const QString &label, const QString &value,
                        int lines = 1, const QString &requiredMessage = {});
// Two controls side by side from 520 px, else stacked; 8 px apart.
QWidget *twoFields(QWidget *first, QWidget *second);

// A drop-down of entries (text, value) with a label. The value stays what it was set to when
// none of the entries carries it (the box then shows no selection).
class ChoiceField : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString text;
        QJsonValue value;
    };
    ChoiceField(const QString &objectName, const QString &label, QList<Entry> entries,
                QJsonValue value, QWidget *parent = nullptr);
    QJsonValue value() const { return m_value; }
    std::optional<qint64> id() const;
    void setValue(const QJsonValue &value);
    void setFieldEnabled(bool enabled);
    QComboBox *combo() const { return m_combo; }
    // Picks the entry showing `text` as a person would.
    bool choose(const QString &text);

Q_SIGNALS:
    void picked(const QJsonValue &value);

private:
    void sync();
    QComboBox *m_combo = nullptr;
    QList<Entry> m_entries;
    QJsonValue m_value;
};

// A choice of server rows by id: "name", "label", "asset_number" or "username", with " • " and
// "asset_name" when the row has one; with `optional`, "Not assigned" (null) first.
ChoiceField *lookup(const QString &objectName, const QString &label,
                    const std::optional<qint64> &selected, const QList<QJsonObject> &rows,
                    bool optional = false);

// Rows with a title, a subtitle (two lines) and a trailing text, thin lines between them; the
// empty text when there are none. Rows react to taps only with `onTap`.
struct SimpleListSpec
{
    QList<QJsonObject> rows;
    QString emptyText;
    std::function<QString(const QJsonObject &)> title;
    std::function<QString(const QJsonObject &)> subtitle;
    std::function<QString(const QJsonObject &)> trailing;
    std::function<void(const QJsonObject &)> onTap;
    QString objectName = QStringLiteral("faSimpleList");
};
QWidget *simpleList(const SimpleListSpec &spec);
// A frameless scroll area named `objectName` that shows what is behind it, and the see-through
// page for it to scroll (the caller lays the page out and sets it as the area's widget).
struct ClearScroll
{
    QScrollArea *scroll;
    QWidget *content;
};
ClearScroll clearScroll(const QString &objectName);
// simpleList in a scroll area that fills its room.
QWidget *scrollingList(const SimpleListSpec &spec);

// The picture box: picked bytes, else the picture at the address, else the initials.
class AssetImagePreview : public QWidget
{
    Q_OBJECT
public:
    AssetImagePreview(const QString &name, const QByteArray &bytes, const QString &url, bool cover,
                      QWidget *parent = nullptr);
    void setContent(const QString &name, const QByteArray &bytes, const QString &url);
    bool showsPicture() const { return !m_image.isNull(); }
    QString initialsText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reload();
    QString m_name;
    QByteArray m_bytes;
    QString m_url;
    bool m_cover = false;
    QImage m_image;
};

// The module's dialog: a title row, a scrolling body, and actions at the end. While a request
// runs (submit), every action is disabled and the dialog cannot be dismissed, so nothing typed
// is lost when it fails; it closes only when the work reports success.
class FormDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    FormDialog(QWidget *context, const QString &objectName, const QString &title, int width,
               QWidget *titleLead = nullptr, QWidget *titleTrail = nullptr);
    QVBoxLayout *body() const { return m_body; }
    // A muted line under the title.
    void setSubtitle(const QString &text);
    QWidget *bodyWidget() const { return m_bodyWidget; }
    TilloraButton *addAction(const QString &objectName, const QString &label,
                             TilloraButtonVariant variant, const QString &icon,
                             std::function<void()> onPressed);
    void clearActions();
    bool isBusy() const { return m_busy; }
    // Runs `work` with the dialog held open; accepts the dialog when it gives true.
    QCoro::Task<> submit(TilloraButton *button, std::function<QCoro::Task<bool>()> work);
    // The key the dialog closed with (sheets and dialogs that close with a choice).
    QString choice() const { return m_choice; }
    void closeWith(const QString &choice);
    void setBusy(bool busy, TilloraButton *button = nullptr);

private:
    QVBoxLayout *m_body = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_bodyWidget = nullptr;
    QWidget *m_actions = nullptr;
    QList<QPointer<TilloraButton>> m_buttons;
    QList<bool> m_enabled;
    bool m_busy = false;
    QString m_choice;
};

} // namespace fixed_assets_ui

} // namespace mirvanto
