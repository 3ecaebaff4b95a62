// The whole job as a user runs it, against a shell one-liner doing the same
// job and against the floor: two back-to-back starts of a program that does
// nothing (kav and its interpreter are two processes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The programs of this build, or of the directory KAV_BENCH_DIR names (an
// earlier build, to compare).
std::string Binary(const char* name) {
    const char* dir = std::getenv("KAV_BENCH_DIR");
    return std::string(dir && *dir ? dir : KAV_BINARY_DIR) + "/" + name;
}

// The directory of another build's kav and kavsh that the whole job is also
// timed with, in the same iterations (KAV_BENCH_BASELINE_DIR), or empty.
std::string BaselineDir() {
    const char* dir = std::getenv("KAV_BENCH_BASELINE_DIR");
    return dir ? dir : "";
}

// A scratch directory with the seven day files.
struct DayFiles {
    fs::path dir;
    DayFiles() {
        char tmpl[] = "/tmp/kav-bench.XXXXXX";
        dir = mkdtemp(tmpl);
        for (const char* d : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"})
            std::ofstream(dir / (std::string(d) + ".bat")) << "@echo off\r\necho " << d << "\r\n";
    }
    ~DayFiles() { fs::remove_all(dir); }
};

void Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& cwd) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status;
    while (waitpid(pid, &status, 0) < 0) {
    }
}

void WholeJob(benchmark::State& state) {
    DayFiles days;
    std::vector<std::string> env = {"COMSPEC=" + Binary("kavsh"), "PATH=/usr/bin:/bin"};
    for (auto _ : state) Run({Binary("kav")}, env, days.dir);
}

void ShellOneLiner(benchmark::State& state) {
    DayFiles days;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (auto _ : state)
        Run({"/bin/sh", "-c", "d=$(date +%a | tr A-Z a-z); date +%w; cp \"$d.bat\" today.bat"}, env, days.dir);
}

void FloorTwoStarts(benchmark::State& state) {
    DayFiles days;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    for (auto _ : state) {
        Run({"/bin/true"}, env, days.dir);
        Run({"/bin/true"}, env, days.dir);
    }
}

// The two halves of the whole job: kav with an interpreter that does
// nothing, and kavsh's copy alone.
void KavAlone(benchmark::State& state) {
    DayFiles days;
    std::vector<std::string> env = {"COMSPEC=/bin/true", "PATH=/usr/bin:/bin"};
    for (auto _ : state) Run({Binary("kav")}, env, days.dir);
}

void KavshCopyAlone(benchmark::State& state) {
    DayFiles days;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    for (auto _ : state) Run({Binary("kavsh"), "/C", "copy", "tue.bat", "today.bat"}, env, days.dir);
}

double Seconds(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The whole job, the one-liner `cp "$(date +%a | tr A-Z a-z).bat" today.bat`
// and two starts of /bin/true, taken in turn in each iteration so that all
// three see the same load; the medians and their ratios are the counters.
// The iteration's own time is the whole job's. With KAV_BENCH_BASELINE_DIR
// the other build's whole job is taken in turn too, for a before and after
// under the same load.
void WholeJobAgainstOneLinerAndFloor(benchmark::State& state) {
    DayFiles days;
    std::vector<std::string> kavEnv = {"COMSPEC=" + Binary("kavsh"), "PATH=/usr/bin:/bin"};
    std::string baseline = BaselineDir();
    std::vector<std::string> baselineEnv = {"COMSPEC=" + baseline + "/kavsh", "PATH=/usr/bin:/bin"};
    std::vector<std::string> shellEnv = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    std::vector<std::string> oneLiner = {"/bin/sh", "-c", "cp \"$(date +%a | tr A-Z a-z).bat\" today.bat"};
    std::vector<double> job, shell, floor, before;
    // A sync commits what the filesystem has not yet written, the other run's
    // renamed file too: the baseline goes first and second in turn.
    auto runBaseline = [&] {
        timespec b0, b1;
        clock_gettime(CLOCK_MONOTONIC, &b0);
        Run({baseline + "/kav"}, baselineEnv, days.dir);
        clock_gettime(CLOCK_MONOTONIC, &b1);
        before.push_back(Seconds(b0, b1));
    };
    bool baselineFirst = true;
    for (auto _ : state) {
        if (!baseline.empty() && baselineFirst) runBaseline();
        timespec t0, t1, t2, t3;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        Run({Binary("kav")}, kavEnv, days.dir);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        if (!baseline.empty() && !baselineFirst) runBaseline();
        baselineFirst = !baselineFirst;
        Run(oneLiner, shellEnv, days.dir);
        clock_gettime(CLOCK_MONOTONIC, &t2);
        Run({"/bin/true"}, shellEnv, days.dir);
        Run({"/bin/true"}, shellEnv, days.dir);
        clock_gettime(CLOCK_MONOTONIC, &t3);
        job.push_back(Seconds(t0, t1));
        shell.push_back(Seconds(t1, t2));
        floor.push_back(Seconds(t2, t3));
        state.SetIterationTime(job.back());
    }
    double j = Median(job), s = Median(shell), f = Median(floor);
    state.counters["job_us"] = j * 1e6;
    state.counters["oneliner_us"] = s * 1e6;
    state.counters["floor_us"] = f * 1e6;
    state.counters["job/oneliner"] = j / s;
    state.counters["job/floor"] = j / f;
    if (!before.empty()) {
        double b = Median(before);
        state.counters["baseline_us"] = b * 1e6;
        state.counters["baseline/oneliner"] = b / s;
        state.counters["job/baseline"] = j / b;
    }
}

BENCHMARK(WholeJobAgainstOneLinerAndFloor)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(3);
BENCHMARK(KavAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(KavshCopyAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(WholeJob)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ShellOneLiner)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FloorTwoStarts)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
