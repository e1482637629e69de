#pragma once

namespace mirvanto {

// The parts of the client that only some screens need (Poppler for PDF pictures, the audio
// stack for sounds, libzip and libxlsxwriter for workbooks, Qt Charts for the dashboard charts,
// Qt Print Support for printing) are built as modules beside the client library and loaded on the
// first use, so their dozens of libraries are not loaded and relocated while the window opens.
// The client library itself is loaded the same way, by the start window once its first frame is
// on screen (app/mirvanto_start_window.h).
//
// How a loaded module's symbols are seen: by itself only, or by everything loaded after it too
// (as if the program had been linked with it).
enum class LoadableModuleScope { Local, Global };

// Loads lib<module>.so from the folder of the start library (else by the search path of the
// program or library this file is built into), calls its `extern "C" const void *<entry>()` and
// returns the table it gives; nullptr when the module or its entry is missing (the failure is
// logged once). The module stays loaded for the life of the process; later calls return the same
// table. Any thread.
const void *loadableModuleApi(const char *module, const char *entry,
                              LoadableModuleScope scope = LoadableModuleScope::Local);

template <typename Api>
const Api *loadableModule(const char *module, const char *entry,
                          LoadableModuleScope scope = LoadableModuleScope::Local)
{
    return static_cast<const Api *>(loadableModuleApi(module, entry, scope));
}

} // namespace mirvanto
