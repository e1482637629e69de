/*
 * Sets up a module page in two steps: addFrame() fills the page with a frame, then setHeader()
 * gives that frame a header matching its present width. The page must not have a layout yet, since
 * addFrame() installs one.
 */
#include "shared/widgets/tillora_module_page_frame.h"

#include "core/theme/operations_theme_colors.h"

#include <QBoxLayout>
#include <QPointer>

namespace mirvanto::module_page {

TilloraModuleFrame *addFrame(QWidget *page, const QString &name, const QString &sidebarTitle,
                             int sidebarWidth, int wideBreakpoint)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    TilloraModuleFrame::Options options;
    options.name = name;
    options.sidebarTitle = sidebarTitle;
    options.wideBreakpoint = wideBreakpoint;
    options.sidebarWidth = sidebarWidth;
    options.background = OperationsThemeColors::operationsBackground();
    auto *frame = new TilloraModuleFrame(options, page);
    outer->addWidget(frame);
    return frame;
}

TilloraModuleHeader *setHeader(TilloraModuleFrame *frame, const QString &objectName,
                               TilloraModuleHeader::Fields fields)
{
    // The frame's width overrides the caller's desktop value. A narrow frame also replaces the
    // caller's onMenu, with a callback that does nothing once the frame is gone.
    fields.desktop = frame->isWide();
    if (!fields.desktop) {
        QPointer<TilloraModuleFrame> guarded(frame);
        fields.onMenu = [guarded] {
            if (guarded) guarded->openDrawer();
        };
    }
    auto *header = new TilloraModuleHeader(std::move(fields));
    header->setObjectName(objectName);
    frame->setHeader(header);
    return header;
}

} // namespace mirvanto::module_page
