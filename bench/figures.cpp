/*
 * Runs registered pairs of benchmarks, keeps the fastest CPU time per iteration of each one and
 * judges each pair by the ratio of the two. The reporter gathers times while the library runs, and
 * run_figures looks them up afterwards by name, so the suffixes " | measured" and " | bound" must
 * match those that add_figure registers. The finished Markdown table goes to stdout and, on
 * request, to the end of a results file. Progress stays on the error stream, so stdout carries
 * just the table.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <string_view>

namespace zandrel::bench {

namespace {

// Keeps the fastest repetition of every benchmark and prints nothing but progress dots: noise
// only ever adds time, so the fastest repetition is the best estimate of either side's cost.
class FastestReporter : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context& context) override {
        PrintBasicContext(&GetErrorStream(), context);
        return true;
    }

    // Repetitions also yield aggregate runs such as mean and median, which must not compete with
    // real timings. Failed runs are skipped too, and so are runs without iterations, since the
    // count is the divisor below.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            // The function name carries no repetition suffix, so all repetitions of one benchmark
            // meet in one entry. try_emplace leaves an existing entry alone, and the minimum is
            // then taken by hand.
            auto [it, fresh] = fastest_.try_emplace(run.run_name.function_name, seconds);
            if (!fresh) it->second = std::min(it->second, seconds);
        }
        GetErrorStream() << '.' << std::flush;
    }

    void Finalize() override { GetErrorStream() << '\n'; }

    // Seconds per iteration of the fastest repetition; NaN when the benchmark did not run.
    double fastest(const std::string& name) const {
        auto it = fastest_.find(name);
        return it == fastest_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    }

  private:
    std::map<std::string, double> fastest_;
};

// Picks the largest prefix that leaves at least 1 before it: 2.5e9 with "px" becomes "2.5 Gpx/s".
std::string rate_text(double units_per_second, const std::string& unit) {
    static constexpr std::pair<double, const char*> prefixes[] = {
        {1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1.0, ""}};
    if (!std::isfinite(units_per_second)) return "n/a";
    for (const auto& [scale, prefix] : prefixes) {
        // The last entry, scale 1, also takes rates below 1, so 0.5 prints as it is, without a
        // prefix.
        if (units_per_second >= scale || scale == 1.0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3g %s%s/s", units_per_second / scale, prefix,
                          unit.c_str());
            return text;
        }
    }
    return "n/a";
}

std::string fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Google Benchmark's own flags, before the caller's so that the caller's win: enough repetitions
// in random order that both sides of a figure see the same spells of noise.
const char* const default_flags[] = {
    "--benchmark_repetitions=9",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_min_time=0.02",
};

}  // namespace

int run_figures(FigureTable& table, int argc, char** argv) {
    std::string results_path;
    std::vector<char*> args{argv[0]};
    for (const char* flag : default_flags)
        args.push_back(const_cast<char*>(flag));
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Kept out of args, because the check for unrecognized arguments would otherwise reject
        // it. The prefix is 10 characters long, hence the substr.
        if (arg.starts_with("--results=")) {
            results_path = std::string(arg.substr(10));
        } else {
            args.push_back(argv[i]);
        }
    }
    // Counted before the terminating null pointer goes in, as argc leaves out argv's. args.data()
    // is taken only after that push, which may move the storage.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // Initialize has removed the flags it knows and lowered count, so whatever is left besides the
    // program name is a mistake.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::string rows =
        "| Figure | Measured | Lower bound | Ratio | Target | |\n"
        "|---|---|---|---|---|---|\n";
    std::string notes;
    int passed = 0;
    int missed = 0;
    for (const Figure& figure : table.figures) {
        const double measured = reporter.fastest(figure.name + " | measured");
        const double bound = reporter.fastest(figure.name + " | bound");
        // A missing side comes back as NaN. One missing side is enough to drop the row, and the
        // figure then counts neither as passed nor as missed.
        if (!std::isfinite(measured) || !std::isfinite(bound)) continue;  // filtered out
        // Time over time, so lower is better: 3 ms against a bound of 2 ms gives 1.5, which still
        // passes a target of 1.5.
        const double ratio = measured / bound;
        const bool pass = ratio <= figure.target;
        (pass ? passed : missed) += 1;
        rows += "| " + figure.name + " | " + rate_text(figure.units / measured, figure.unit) +
                " | " + rate_text(figure.units / bound, figure.unit) + " (" + figure.bound +
                ") | " + fixed(ratio, 2) + "x | <= " + fixed(figure.target, 2) + "x | " +
                (pass ? "PASS" : "MISS") + " |\n";
        if (!figure.note.empty()) notes += "- " + figure.name + ": " + figure.note + "\n";
    }
    std::string summary = table.title + ": " + std::to_string(passed) + " PASS, " +
                          std::to_string(missed) + " MISS\n";

    std::string text = "\n## " + table.title + "\n\n" + rows;
    if (!notes.empty()) text += "\n" + notes;
    text += "\n" + summary;
    std::cout << text << std::flush;
    if (!results_path.empty()) {
        // Appending lets several runs collect their tables in one file. The table is already on
        // stdout by now, so a failure here costs only the file and the exit status.
        std::ofstream out(results_path, std::ios::app);
        out << text;
        if (!out) {
            std::cerr << "cannot append to " << results_path << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace zandrel::bench
