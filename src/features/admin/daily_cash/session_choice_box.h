#pragma once

#include "shared/ui/tillora_eliding_combo_box.h"

#include <QString>

namespace mirvanto {

// A drop-down of open cash sessions whose choices are long ("Morning — Session 12 · Harbour ·
// opened by cashier2 — 8:00am - 2:00pm | ..."): the closed field ends a choice too long for it
// in an ellipsis instead of cutting it, each choice holds its whole text as its tooltip, and the
// open list is as wide as its longest choice (up to the screen's width) and cuts only the ends.
class SessionChoiceBox : public TilloraElidingComboBox
{
public:
    explicit SessionChoiceBox(QWidget *parent = nullptr);

    // Adds a choice, with its text as its tooltip too.
    void addChoice(const QString &text, qint64 sessionId);

    void showPopup() override;
};

} // namespace mirvanto
