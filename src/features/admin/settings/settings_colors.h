#pragma once

// The settings screens' own colours, for light and dark.

#include "core/theme/app_theme.h"

#include <QColor>

namespace mirvanto::settings_colors {

// A profile row's state ("Verified", "Strong"): a deep green in light, a light green in dark,
// where the deep one does not read on the card.
QColor rowStateIn(const TilloraTheme &theme);
// The same in the active theme, as a role for settings_ui::coloured().
QColor rowState();
// The employee creator's message about the chosen role: a deep red in either theme.
QColor roleError();
// The company summary's name and headline: near black in light, near white in dark.
QColor summaryHeadingIn(const TilloraTheme &theme);
QColor summaryHeading();
// The thin rule beside a score card's ring: a light grey in light; in dark, where that grey
// glares on the card, the card's border colour.
QColor scoreRuleIn(const TilloraTheme &theme);
QColor scoreRule();
// A security row's status dot: green when the setting is on, grey when it is off, in either
// theme.
QColor statusOn();
QColor statusOff();
// The security score ring's track under its band's `colour`: the band's pale `lightTrack` in
// light; in dark, where a pale ring glares on the card, the band's colour faint.
QColor scoreTrackIn(const TilloraTheme &theme, const QColor &lightTrack, const QColor &colour);
QColor scoreTrack(const QColor &lightTrack, const QColor &colour);
// The security score's bands, each a colour and the pale track of its ring in light: "Secure"
// green, "Caution" amber, "Risk" red.
QColor secureBand();
QColor secureTrack();
QColor cautionBand();
QColor cautionTrack();
QColor riskBand();
QColor riskTrack();
// The frame of the authenticator's QR code, which stands on white in either theme: a light grey.
QColor qrFrame();

} // namespace mirvanto::settings_colors
