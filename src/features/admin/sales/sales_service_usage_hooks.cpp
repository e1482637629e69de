/*
 * Keeps two process-wide slots, one for a list widget's factory and one for an editor's, which the
 * setters fill and list() and editor() call. Both slots start empty, and setting one again
 * replaces what it held.
 */
#include "features/admin/sales/sales_service_usage_hooks.h"

namespace mirvanto {

namespace {

// A function-local static is built on first use, so a setter that runs during static
// initialisation finds it ready.
SalesServiceUsageHooks::Factory &listFactory()
{
    static SalesServiceUsageHooks::Factory factory;
    return factory;
}

SalesServiceUsageHooks::Factory &editorFactory()
{
    static SalesServiceUsageHooks::Factory factory;
    return factory;
}

} // namespace

void SalesServiceUsageHooks::setListFactory(Factory factory)
{
    listFactory() = std::move(factory);
}

void SalesServiceUsageHooks::setEditorFactory(Factory factory)
{
    editorFactory() = std::move(factory);
}

bool SalesServiceUsageHooks::hasListFactory()
{
    return bool(listFactory());
}

bool SalesServiceUsageHooks::hasEditorFactory()
{
    return bool(editorFactory());
}

QWidget *SalesServiceUsageHooks::list(const SalesServiceUsageArgs &args, QWidget *parent)
{
    // Calling an empty std::function throws, hence the test first.
    return listFactory() ? listFactory()(args, parent) : nullptr;
}

QWidget *SalesServiceUsageHooks::editor(const SalesServiceUsageArgs &args, QWidget *parent)
{
    return editorFactory() ? editorFactory()(args, parent) : nullptr;
}

} // namespace mirvanto
