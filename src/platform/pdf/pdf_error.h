#pragma once

#include "platform/user_facing_error.h"

namespace mirvanto {

// What the PDF layer throws: a font that cannot be read, a code that cannot be encoded, bytes
// that are no PDF. The text is fit to show to a user.
class PdfError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

} // namespace mirvanto
