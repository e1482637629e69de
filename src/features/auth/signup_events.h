#pragma once

#include <QObject>

namespace mirvanto {

// Told when the server has made a new business and its owner (the sign-in follows), so the
// sign-up screen knows a second press must only sign in.
class SignupEvents : public QObject
{
    Q_OBJECT
public:
    static SignupEvents *instance();

Q_SIGNALS:
    void accepted();
};

} // namespace mirvanto
