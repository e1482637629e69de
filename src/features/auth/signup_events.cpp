/*
 * Holds the one shared SignupEvents object, created on first use.
 */
#include "features/auth/signup_events.h"

namespace mirvanto {

SignupEvents *SignupEvents::instance()
{
    static SignupEvents events;
    return &events;
}

} // namespace mirvanto
