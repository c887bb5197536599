#include "batch/schedule.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace kestrune {

std::vector<ScheduledRun> runInOrder(int count, const RunOne& runOne, const RunFinished& finished) {
    std::vector<ScheduledRun> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[i] = {runOne(i), 0};
        if (finished) finished(i, out[i]);
    }
    return out;
}

#if defined(KESTRUNE_MPI)

namespace {

constexpr int kReportTag = 1;  // rank -> first: a finished run (or none yet), asking for the next
constexpr int kAssignTag = 2;  // first -> rank: the next run index, or kNoMore
constexpr int kNoMore = -1;

// A report: run index (or kNoMore), exit status, seconds, message bytes.
std::vector<char> encode(int index, const RunOutcome& o) {
    std::vector<char> b(2 * sizeof(std::int32_t) + sizeof(double) + o.message.size());
    const std::int32_t head[2] = {index, o.exit};
    std::memcpy(b.data(), head, sizeof head);
    std::memcpy(b.data() + sizeof head, &o.seconds, sizeof(double));
    std::memcpy(b.data() + sizeof head + sizeof(double), o.message.data(), o.message.size());
    return b;
}

int decode(const std::vector<char>& b, RunOutcome& o) {
    std::int32_t head[2];
    std::memcpy(head, b.data(), sizeof head);
    std::memcpy(&o.seconds, b.data() + sizeof head, sizeof(double));
    o.exit = head[1];
    o.message.assign(b.data() + sizeof head + sizeof(double), b.size() - sizeof head - sizeof(double));
    return head[0];
}

// The first rank's side: run indices and outcomes, shared by the thread
// that answers the other ranks and the thread that runs.
struct Ledger {
    std::mutex lock;
    int next = 0;
    int count = 0;
    std::vector<ScheduledRun> runs;
    RunFinished finished;

    int take() {
        std::lock_guard<std::mutex> g(lock);
        return next < count ? next++ : kNoMore;
    }
    void record(int index, const RunOutcome& o, int rank) {
        std::lock_guard<std::mutex> g(lock);
        runs[index] = {o, rank};
        if (finished) finished(index, runs[index]);
    }
};

// Answers every other rank until each has been told that no run is left.
// poll: probe without blocking and sleep between probes, so that the
// thread takes no core from the runs beside it.
void answerRanks(const Ranks& ranks, Ledger& ledger, bool poll) {
    int open = ranks.size - 1;
    while (open > 0) {
        MPI_Status st;
        if (poll) {
            int ready = 0;
            MPI_Iprobe(MPI_ANY_SOURCE, kReportTag, ranks.comm, &ready, &st);
            if (!ready) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
        } else {
            MPI_Probe(MPI_ANY_SOURCE, kReportTag, ranks.comm, &st);
        }
        int bytes = 0;
        MPI_Get_count(&st, MPI_CHAR, &bytes);
        std::vector<char> b(static_cast<std::size_t>(bytes));
        MPI_Recv(b.data(), bytes, MPI_CHAR, st.MPI_SOURCE, kReportTag, ranks.comm, MPI_STATUS_IGNORE);
        RunOutcome o;
        const int done = decode(b, o);
        if (done != kNoMore) ledger.record(done, o, st.MPI_SOURCE);
        int index = ledger.take();
        MPI_Send(&index, 1, MPI_INT, st.MPI_SOURCE, kAssignTag, ranks.comm);
        if (index == kNoMore) --open;
    }
}

void runAssigned(const Ranks& ranks, const RunOne& runOne) {
    std::vector<char> report = encode(kNoMore, {});
    for (;;) {
        MPI_Send(report.data(), static_cast<int>(report.size()), MPI_CHAR, 0, kReportTag, ranks.comm);
        int index = kNoMore;
        MPI_Recv(&index, 1, MPI_INT, 0, kAssignTag, ranks.comm, MPI_STATUS_IGNORE);
        if (index == kNoMore) return;
        report = encode(index, runOne(index));
    }
}

}  // namespace

std::vector<ScheduledRun> runAcrossRanks(const Ranks& ranks, int count, bool firstRankRuns, const RunOne& runOne,
                                         const RunFinished& finished) {
    if (!ranks.first()) {
        runAssigned(ranks, runOne);
        return {};
    }
    Ledger ledger;
    ledger.count = count;
    ledger.runs.resize(static_cast<std::size_t>(count));
    ledger.finished = finished;
    if (ranks.size == 1 || firstRankRuns) {
        std::thread answering;
        if (ranks.size > 1) answering = std::thread([&] { answerRanks(ranks, ledger, true); });
        for (int i = ledger.take(); i != kNoMore; i = ledger.take()) ledger.record(i, runOne(i), 0);
        if (answering.joinable()) answering.join();
    } else {
        answerRanks(ranks, ledger, false);
    }
    return std::move(ledger.runs);
}

#endif

}  // namespace kestrune
