#pragma once

#include "shared/ui/tillora_module_kit.h"

#include <QLabel>
#include <QString>

#include <exception>

class QScrollArea;
class QWidget;

namespace mirvanto::expenses_ui {

using module_kit::box;
using module_kit::label;
using module_kit::styleBox;
using module_kit::withAlpha;

// The caption above a group of filter controls.
QLabel *filterLabel(const QString &text, QWidget *parent = nullptr);
// A page that says, in a centred card named `objectName`, that the account may not see it.
QWidget *unavailablePage(const QString &objectName, const QString &text);
// A scroll area named `objectName` without a frame, a sideways scroll or a background of its own.
QScrollArea *transparentScroll(const QString &objectName);
// Puts `next` in the place of `body` in `host`'s layout (or adds it first) and keeps it there.
void replaceBody(QWidget *host, QWidget *&body, QWidget *next);
// A failure's text without a leading "Exception:".
QString errorText(std::exception_ptr error, const QString &fallback = QStringLiteral("Failed"));

} // namespace mirvanto::expenses_ui
