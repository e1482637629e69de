#pragma once

#include "features/admin/sales/sales_layout.h"

#include <QPointer>
#include <QSize>

#include <QCoroTask>

#include <functional>

namespace mirvanto {

class SaleEditorState;

// Leaving the sale editor without losing work: with unsaved changes the user chooses between
// saving the draft and leaving without saving; any other way of closing the question stays.
class SaleEditorLeaveGuard
{
public:
    SaleEditorLeaveGuard() = delete;

    enum class Choice { stay, discard, save };
    // "Unsaved items": "Don't Save" or "Save"; Escape and the dialog going away answer stay.
    static QCoro::Task<Choice> askUnsavedItems(QPointer<QWidget> screen);
    // True when the editor may be left: nothing unsaved, "Don't Save", or a save that worked.
    static QCoro::Task<bool> confirmLeave(QPointer<QWidget> screen, QPointer<SaleEditorState> state,
                                          std::function<QCoro::Task<bool>()> save);
};

// What the narrow window's header shows for the editor, and its two buttons.
class SaleEditorMobileHeader
{
public:
    SaleEditorMobileHeader() = delete;

    struct Actions
    {
        std::function<void()> openDetails;
        std::function<void()> openSettings;
    };

    static bool mayConvert(const SaleEditorState &state, bool canCreate);
    static bool mayUnapprove(const SaleEditorState &state, bool canEditApproved);
    static SalesMobileHeaderData data(const SaleEditorState &state, bool canCreate,
                                      bool canEditApproved, const Actions &actions);
};

} // namespace mirvanto
