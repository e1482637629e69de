#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

// In place of a sales page whose screen no one installed (a factory the app wires at start-up,
// or a route the workspace does not serve): logs the fault as an error and shows that the page
// could not be opened. The app wires every one, so a user never meets it; a test that forgot a
// seam sees the error.
QWidget *unwiredSalesPage(const QString &title, const QString &route, QWidget *parent = nullptr);

} // namespace mirvanto
