#pragma once

#include <QFont>
#include <QString>

namespace mirvanto {

// Registers the compiled-in assets (":/assets/..." and ":/sounds/...") with Qt's resource
// system. The assets live in a static library, so code that reads them without going through
// AppFonts or TilloraIcons (the sound player, for one) calls this first. Idempotent.
void initAssetResources();

// The fonts shipped with the client: Inter for the interface, Ubuntu for PDF documents.
// GUI thread only, but for ensureLoaded(); needs the application object.
class AppFonts
{
public:
    // Registers Inter (Regular, Medium, SemiBold, Bold) with the application's font database
    // the first time; later calls only report. True when every file registered. Any thread: the
    // program starts it on another while its window opens, and a call meanwhile waits for it.
    static bool ensureLoaded();

    // "Inter": the family the interface text styles use.
    static QString uiFamily();
    // "Ubuntu": the family PDF documents embed; its files (Regular, Medium, Bold) register on
    // the first call.
    static QString pdfFamily();

    // Resource path of the Ubuntu file nearest to weight (":/assets/fonts/Ubuntu-Medium.ttf"):
    // up to Normal gives Regular, Medium gives Medium, DemiBold and heavier give Bold.
    static QString ubuntuFontPath(QFont::Weight weight);

    // Registers one font file with the application's font database and returns its id (-1 when
    // it does not register). A file compiled in uncompressed is registered where it lies: a
    // resource path given to the font database is read into memory twice, once to register it
    // and again when its first text is drawn.
    static int addFontFile(const QString &path);
};

} // namespace mirvanto
