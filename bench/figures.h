// A figure is a pair of benchmarks run side by side: the code under test and a lower bound that
// does the same work as plainly as the machine allows. Only their ratio is judged; the machines
// are shared and noisy, so no absolute time means anything.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zandrel::bench {

struct Figure {
    std::string name;   // "segment, horizontal"
    std::string bound;  // what the lower bound does: "memset", "store loop", ...
    std::string unit;   // what one iteration counts: "px", "points", "runs", "calls"
    double units = 0;   // of that unit per iteration, on either side
    double target = 0;  // the measured side may take at most this many times the bound's time
    std::string note;   // shown under the table when set
};

struct FigureTable {
    std::string title;
    std::vector<Figure> figures;
};

// Registers "<name> | measured" and "<name> | bound"; each call of a side is one iteration.
template <typename Measured, typename Bound>
void add_figure(FigureTable& table, Figure figure, Measured measured, Bound bound) {
    const std::string name = figure.name;
    table.figures.push_back(std::move(figure));
    benchmark::RegisterBenchmark((name + " | measured").c_str(), [measured](benchmark::State& st) {
        for (auto _ : st) {
            measured();
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark((name + " | bound").c_str(), [bound](benchmark::State& st) {
        for (auto _ : st) {
            bound();
            benchmark::ClobberMemory();
        }
    });
}

// Runs every registered figure, repeated and interleaved at random, and prints one row per
// figure: both rates, the ratio of the fastest repetitions, the target, PASS or MISS. Takes
// Google Benchmark's flags, and --results=FILE to append the rows to a Markdown file. Returns
// the exit status: 0 also when figures miss (a miss is a finding, not a failure).
int run_figures(FigureTable& table, int argc, char** argv);

}  // namespace zandrel::bench
