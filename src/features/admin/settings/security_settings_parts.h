#pragma once

#include <QString>

class QWidget;

namespace mirvanto::security_settings_ui {

// An icon beside a line of text (the dialogs' notes and the panel's hints).
QWidget *infoLine(const QString &icon, const QString &value, QWidget *parent);
// A red panel with the text of an error, named `name` and its label `name` + "Text".
QWidget *errorBox(const QString &value, const QString &name, QWidget *parent);

} // namespace mirvanto::security_settings_ui
