#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraTextField;

using AsyncPickerLoader =
    std::function<QCoro::Task<QList<QJsonObject>>(std::optional<QString> query)>;
using AsyncPickerText = std::function<QString(const QJsonObject &row)>;

// The pick-one dialog over a server search: the first search runs at once with no query, typing
// searches again 250 ms after the last change, Enter and "Refresh" search at once; only the
// newest search changes the list, whatever order the replies arrive in.
class TilloraAsyncSearchPicker : public TilloraDialogShell
{
    Q_OBJECT
public:
    struct Options
    {
        QString title;
        QString icon;
        AsyncPickerText itemTitle;
        AsyncPickerLoader loader;
        AsyncPickerText itemSubtitle;
        AsyncPickerText itemAvatarText;
        AsyncPickerText itemTrailing;
        // The row already chosen, marked with a check instead of its icon; none: no mark.
        std::function<bool(const QJsonObject &row)> isSelected;
    };

    TilloraAsyncSearchPicker(QWidget *context, Options options);
    ~TilloraAsyncSearchPicker() override;

    std::optional<QJsonObject> picked() const { return m_picked; }
    const QList<QJsonObject> &items() const { return m_items; }
    bool isLoading() const { return m_loading; }
    bool hasError() const { return m_hasError; }
    int requestSerial() const { return m_requestSerial; }
    TilloraTextField *searchField() const { return m_search; }
    // The text the body shows when it is not a list ("No results found." ...), else empty.
    QString bodyMessage() const { return m_bodyMessage; }

    void queueFetch(const QString &text);
    void fetchNow();
    // Picks the row at `index` of the list (a tap).
    void pickRow(int index);

    static QString fallbackInitials(const QString &title);
    static constexpr int kDebounceMs = 250;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> fetch(std::optional<QString> query);
    void render();

    Options m_options;
    TilloraTextField *m_search = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_bodyWidget = nullptr;
    QTimer m_debounce;
    int m_requestSerial = 0;
    bool m_loading = false;
    bool m_hasError = false;
    bool m_closed = false;
    QList<QJsonObject> m_items;
    std::optional<QJsonObject> m_picked;
    QString m_bodyMessage;
};

// Opens the picker over `context`; the tapped row, or none when closed without a choice.
QCoro::Task<std::optional<QJsonObject>>
showAsyncSearchPicker(QWidget *context, QString icon, AsyncPickerText itemTitle,
                      AsyncPickerLoader loader, QString title, AsyncPickerText itemSubtitle = {},
                      AsyncPickerText itemAvatarText = {}, AsyncPickerText itemTrailing = {});

} // namespace mirvanto
