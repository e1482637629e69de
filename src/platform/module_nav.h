#pragma once

#include "platform/navigator.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <utility>

namespace mirvanto {

// The static navigation helper of a module: the module screen registers its nested navigator,
// sidebars and flows push on it. A module derives its own helper from this, named after itself:
// `class SalesNav : public ModuleNav<SalesNav> {};`, so each module keeps a navigator of its own.
template <typename Module> class ModuleNav
{
public:
    ModuleNav() = delete;

    // The nested navigator of the module shown, or nullptr.
    static Navigator *nav() { return current().data(); }
    // The module registers its navigator here (the last one built wins).
    static void setNav(Navigator *navigator) { current() = navigator; }

    // Pushes `route` on the nested navigator; completes when that page leaves.
    static QCoro::Task<QVariant> go(QString route, QVariantMap args = {})
    {
        QPointer<Navigator> navigator = current();
        if (!navigator) co_return QVariant();
        co_return co_await navigator->push(route, args);
    }
    // Makes `route` the only page of the nested navigator; completes when that page leaves.
    // A page that holds back leaving (unsaved work) is asked first; nothing changes when it
    // stays, and the task completes with no result.
    static QCoro::Task<QVariant> goRoot(QString route, QVariantMap args = {})
    {
        QPointer<Navigator> navigator = current();
        if (!navigator) co_return QVariant();
        auto replaced = navigator->replaceAllIfAllowed(std::move(route), std::move(args));
        co_return co_await replaced;
    }
    // Takes the top page of the nested navigator off (see Navigator::pop: a guarded page is
    // asked first).
    static bool pop(QVariant result = {})
    {
        Navigator *navigator = current().data();
        return navigator && navigator->pop(std::move(result));
    }

private:
    static QPointer<Navigator> &current()
    {
        static QPointer<Navigator> navigator;
        return navigator;
    }
};

} // namespace mirvanto
