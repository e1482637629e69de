#pragma once

#include "platform/module_nav.h"

#include <QString>

namespace mirvanto {

// The daily cash module's nested navigator and its routes.
class DailyCashNav : public ModuleNav<DailyCashNav>
{
public:
    static inline const QString kSessions = QStringLiteral("/sessions");
    static inline const QString kClosing = QStringLiteral("/daily-cash-finalize");
    static inline const QString kBuckets = QStringLiteral("/daily-cash-buckets");
};

} // namespace mirvanto
