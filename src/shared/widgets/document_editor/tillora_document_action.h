#pragma once

#include "shared/ui/tillora_button.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace mirvanto {

// One action of the document editor's footer bar; an immutable record. It asks for no
// confirmation of its own: an action that needs one runs the caller's dialog from `onPressed`.
struct TilloraDocumentAction
{
    QString label;                   // button text; the tooltip of an icon-only action
    QString icon;                    // icon font name ("save", "add" ...); empty: none
    std::function<void()> onPressed; // none: the action is shown disabled
    TilloraButtonVariant variant = TilloraButtonVariant::primary;
    bool loading = false;           // spinner, cannot be pressed
    bool iconOnly = false;          // a 32 px icon button (only with an icon)
    std::optional<QString> tooltip; // of the icon-only form; none: the label
    bool leading = false;           // in the left group of the bar
    bool compact = false;           // a small 32 px button, or an item of a bottom action bar
    // When given, the footer shows the control it returns (made with `parent` as its parent)
    // instead of any button; it is called again whenever the footer lays its actions out anew.
    std::function<QWidget *(QWidget *parent)> builder;
    // Everything the built control shows and does: new actions that look like the shown ones
    // keep the controls already made, a built one only when its key is given and the same.
    QVariant builderKey;
    // The object name of the control the footer draws; empty: "documentAction_" and the label's
    // letters and digits.
    QString objectName;

    // Has an action and is not loading.
    bool isEnabled() const { return bool(onPressed) && !loading; }
    // Drawn the same, and pressing it calls a callback (or none) alike: only the callbacks
    // may differ.
    bool looksLike(const TilloraDocumentAction &other) const;
    // The rounded add icon, or the label "add" (trimmed, any case): the wide item of the
    // navigation bar and the raised circle of the concept bar.
    bool isFeatured() const;
    QString controlName() const;
};

} // namespace mirvanto
