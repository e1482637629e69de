// The employee list: a reply of 30,000 employees to the first painted cards (the rows read, the
// first page of cards built and the list painted once) against the bare parse of the reply.

#include "bench_check.h"
#include "bench_employee_rows.h"
#include "bench_stamp.h"
#include "core/network/http_client.h"
#include "features/admin/employees/employees_list_tab.h"
#include "features/admin/employees/models/employee_row_list.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace mirvanto;

namespace {

const QByteArray &listReply()
{
    static const QByteArray bytes = [] {
        QJsonArray rows;
        for (int i = 0; i < 30000; ++i)
            rows.append(bench::employeeRow(i));
        return QJsonDocument(rows).toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void BM_EmployeesListParse30000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(listReply()).array());
}
BENCHMARK(BM_EmployeesListParse30000)->Unit(benchmark::kMillisecond);

// What a first load does until the user sees rows: the reply read into rows as the list's
// request reads it (EmployeeRowList::fromReply, on a worker thread in the app, here on the
// clock with the rest), the first page of cards built and the list painted.
void BM_EmployeesListFirstPaint30000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    EmployeesListTab tab;
    tab.resize(1280, 820);
    QImage frame(tab.size(), QImage::Format_ARGB32_Premultiplied);
    const HttpResponse reply(200, listReply(), {}, QUrl(), "GET");
    bench::LoopCheck check(state);
    for (auto _ : state) {
        EmployeeRowList rows = EmployeeRowList::fromReply(reply);
        check.expect(rows.size() == 30000, "the rows were not read");
        tab.showRows(std::move(rows), true);
        QPainter painter(&frame);
        static_cast<QWidget &>(tab).render(&painter);
        painter.end();
        // Off the clock, what the event loop does between two loads: the events the page
        // posted are served and the page this pass replaced is deleted. A first load replaces
        // the loading panel, not a page of cards; and left unserved, every pass's events would
        // pile up for the next pass to sort through.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EmployeesListFirstPaint30000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
