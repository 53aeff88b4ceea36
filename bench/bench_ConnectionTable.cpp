// The connection editor's work at OK on a large table: 62,000 connections (868,000 bytes as a
// hand-made file) read, their names checked for empty and duplicate names, and the file text
// made and measured against the largest table that is read back. Every step is one pass over
// the table, so a table ten times smaller takes about a tenth of the time.
//   rows_per_s   connections checked and encoded per second

#include "BenchSupport.h"

#include "link/Connections.h"
#include "sensorwindow/ConnectionEditor.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray table(int rows)
{
    QByteArray text;
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("N%1\t1\t8\t1\r\n").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
    return text;
}

void CheckAtOk(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::vector<ConnectionEditor::Row> list = ConnectionEditor::RowsOf(Connections::ParseConnections(table(rows)));
    for (auto _ : state) {
        const ConnectionEditor::NameProblem problem = ConnectionEditor::FirstNameError(list);
        const QByteArray file = ConnectionEditor::FileText(list);
        const QString refusal = Connections::ContentRefusal(file);
        benchmark::DoNotOptimize(problem.row);
        benchmark::DoNotOptimize(refusal.size());
        if (problem.row >= 0) {
            state.SkipWithError("a name was refused");
            break;
        }
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(CheckAtOk)->Arg(6200)->Arg(62000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
