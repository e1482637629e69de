#pragma once

#include <QString>

namespace mirvanto {

// A phone number as the directories show it. Numbers of the home network (a leading "252",
// "00252", a trunk "0", or a bare 8- or 9-digit mobile number starting with 6) read
// "+252 XX XXX XXXX"; anything else is its digits in groups of three, keeping a leading "+".
// `fallback` when the text holds no digit.
QString displayPhone(const QString &text, const QString &fallback);

} // namespace mirvanto
