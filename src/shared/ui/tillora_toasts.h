#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace mirvanto {

// The kinds of toast, in this order (looks and durations are chosen by position).
enum class TilloraMessageType { success = 0, error, warning, info };

// "Success", "Error", "Warning", "Notice".
QString tilloraMessageTitle(TilloraMessageType type);
// 2000, 5000, 4000, 3000 ms.
int tilloraMessageDefaultDurationMs(TilloraMessageType type);
// Green, red, amber; info takes the current palette's primary.
QColor tilloraMessageAccent(TilloraMessageType type);
// The kind's glyph name.
QString tilloraMessageIcon(TilloraMessageType type);

// Shows one toast at the top of `context`'s window (above a modal dialog that is open over that
// window), replacing at once a toast still shown anywhere. It closes itself after `durationMs`
// (default: the kind's duration) or by its dismiss button. A blank text, or no context, shows
// nothing and leaves a shown toast in place. Returns at once.
void showTilloraMessage(QWidget *context, const QString &text,
                        TilloraMessageType type = TilloraMessageType::info,
                        std::optional<int> durationMs = std::nullopt);
void showTilloraSuccess(QWidget *context, const QString &text,
                        std::optional<int> durationMs = std::nullopt);
void showTilloraError(QWidget *context, const QString &text,
                      std::optional<int> durationMs = std::nullopt);
void showTilloraWarning(QWidget *context, const QString &text,
                        std::optional<int> durationMs = std::nullopt);
void showTilloraInfo(QWidget *context, const QString &text,
                     std::optional<int> durationMs = std::nullopt);

// Closes the toast on screen at once when its text is one of `texts` (a notice that the screen
// has just made untrue); any other toast stays.
void withdrawTilloraMessage(const QStringList &texts);

// Test seams of the toast.
class TilloraToasts
{
public:
    TilloraToasts() = delete;
    // The toast on screen, or nullptr. Its properties "title", "message" and "kind" (int) tell
    // what it shows; its child "toastDismissButton" closes it, and its single-shot QTimer
    // "toastTimer" closes it when its time is up.
    static QWidget *activeToast();
    // The duration the active toast was given (before scaling), or 0.
    static int activeDurationMs();
    // Multiplies every toast's time on screen (1 restores real time).
    static void setTimeScaleForTests(double scale);
};

} // namespace mirvanto
