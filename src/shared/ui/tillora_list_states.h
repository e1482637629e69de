#pragma once

#include <QString>

#include <functional>

class QStackedWidget;
class QWidget;

namespace mirvanto {

class TilloraLoadFailurePanel;
class TilloraLoadingPanel;

// The states a list shows in place of its rows: the loading panel and the failure with Retry.
struct TilloraListStates
{
    QStackedWidget *stack = nullptr;
    TilloraLoadingPanel *loading = nullptr;
    TilloraLoadFailurePanel *failure = nullptr;
};

// A stack under `parent` holding the loading panel (`loadingText`, none for none; 160 high) and
// the failure titled `failureTitle`, named `name` + "Error", whose Retry runs `retry`. The caller
// adds its list (and an empty state, when it has one) to the stack.
TilloraListStates tilloraListStates(QWidget *parent, const QString &loadingText,
                                    const QString &failureTitle, const QString &name,
                                    std::function<void()> retry);

} // namespace mirvanto
