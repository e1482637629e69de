#pragma once

// The sale editor opening a draft invoice of 200 lines, from the request for the invoice to the
// first painted frame: the figure of bench_sale_editor, and the yardstick that bench_purchases
// runs beside the purchase editor's in the same run. Needs the module seams installed (as the
// app does) and a signed-in API client aimed at nothing yet; it brings its own server.

#include "bench_check.h"
#include "bench_stamp.h"
#include "core/network/api_client.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"

#include <QPixmap>

#include <benchmark/benchmark.h>

#include "bench_fixtures.h"
#include "bench_probe.h"

namespace mirvanto::bench {

// The invoice and what the editor asks besides it, answered at once.
inline Responder::Handler saleEditorOpeningHandler(int lines)
{
    const QByteArray sale = compact(invoice(invoiceItems(lines)));
    return [sale](const QByteArray &, const QByteArray &path, const QByteArray &) {
        if (path.startsWith("/api/sales/1/")) return sale;
        const QByteArray settings = editorSettingsBody(path);
        return settings.isEmpty() ? QByteArray("{}") : settings;
    };
}

inline void BM_SaleEditorOpen200Lines(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    ServerThread server(saleEditorOpeningHandler(200));
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench-token"));
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        SaleEditorScreen::Params params;
        params.saleId = 1;
        auto *screen = new SaleEditorScreen(params);
        SalesAccessScope scope(SalesAccess::admin(), screen);
        scope.resize(1600, 900);
        scope.show();
        const SaleEditorState *opened = screen->state();
        runUntil([opened] { return opened->rows.size() == 200 && !opened->busy; }, opened,
                 &SaleEditorState::changed);
        screen->redrawNow();
        // The first frame as the user sees it.
        const QPixmap frame = scope.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        check.expect(screen->editor()->inputs().lines.size() == 200, "the invoice did not open");
        scope.hide();
    }
}

} // namespace mirvanto::bench
