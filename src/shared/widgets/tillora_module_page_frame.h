#pragma once

#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"

#include <QString>
#include <QWidget>

namespace mirvanto::module_page {

// The module frame of a page that fills `page` edge to edge on the operations background:
// object names from `name`, the sidebar titled `sidebarTitle` and `sidebarWidth` wide, docked
// from `wideBreakpoint` on.
TilloraModuleFrame *addFrame(QWidget *page, const QString &name, const QString &sidebarTitle,
                             int sidebarWidth, int wideBreakpoint = 1000);

// Puts a header of `fields` on `frame` in the frame's present form, named `objectName`: on
// narrow windows its menu button opens the frame's drawer. Rebuild it on wideChanged.
TilloraModuleHeader *setHeader(TilloraModuleFrame *frame, const QString &objectName,
                               TilloraModuleHeader::Fields fields);

} // namespace mirvanto::module_page
