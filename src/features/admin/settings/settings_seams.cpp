/*
 * Keeps one access-rules factory for the whole process; setting another replaces it, and
 * accessRules() calls it or gives nullptr when it is empty.
 */
#include "features/admin/settings/settings_seams.h"

namespace mirvanto {

namespace {

SettingsSeams::AccessRulesFactory &factory()
{
    static SettingsSeams::AccessRulesFactory f;
    return f;
}

} // namespace

void SettingsSeams::setAccessRulesFactory(AccessRulesFactory f)
{
    factory() = std::move(f);
}

QWidget *SettingsSeams::accessRules(qint64 employeeId, QWidget *parent)
{
    return factory() ? factory()(employeeId, parent) : nullptr;
}

} // namespace mirvanto
