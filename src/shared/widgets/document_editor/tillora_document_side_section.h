#pragma once

#include <QString>

class QWidget;

namespace mirvanto {

// One block of the document editor's side rail: an optional heading (icon and title) above the
// caller's control (a details list, a party summary, a notes panel or any widget). The editor
// takes the control over: it lives as long as the editor shows the section, and it moves between
// the side rail and the details sheet with its state.
struct TilloraDocumentSideSection
{
    QString title;            // a heading only when not blank
    QString icon;             // icon font name drawn before the title; empty: none
    QWidget *child = nullptr; // the block's content

    bool operator==(const TilloraDocumentSideSection &other) const = default;
};

} // namespace mirvanto
