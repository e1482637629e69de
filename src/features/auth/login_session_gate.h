#pragma once

// LoginSessionGate lives with the login screen.
#include "features/auth/login_screen.h"
