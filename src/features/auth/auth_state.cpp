/*
 * Applies a sparse set of changes to a copy of the session state; the state it is called on stays
 * as it was, so old and new can be compared.
 */
#include "features/auth/auth_state.h"

namespace mirvanto {

AuthState AuthState::copyWith(const AuthStateChanges &c) const
{
    AuthState next = *this;
    if (c.isAuthenticated) next.isAuthenticated = *c.isAuthenticated;
    if (c.loading) next.loading = *c.loading;
    // An unset optional already means "keep", so dropping the error needs a flag.
    if (c.clearError)
        next.error.reset();
    else if (c.error)
        next.error = c.error;
    if (c.role) next.role = c.role;
    if (c.exp) next.exp = c.exp;
    if (c.clearTwoStep) {
        next.twoStepRequired = false;
        next.challengeToken.reset();
    } else {
        if (c.twoStepRequired) next.twoStepRequired = *c.twoStepRequired;
        if (c.challengeToken) next.challengeToken = c.challengeToken;
    }
    if (c.businessId) next.businessId = c.businessId;
    return next;
}

} // namespace mirvanto
