/*
 * Spreads model evaluations over MPI ranks, with rank 0 handing out work and the others waiting in
 * serveEvaluations. Work travels as doubles, a count and a dimension followed by the points, and
 * evaluations come back as packed bytes. rankBatch shares out a whole batch and gathers it again,
 * while rankStarts sends single points of a search to the rank that owns its start. The message
 * tag tells the server which kind it has and which tag to answer with. The servers loop until rank
 * 0 calls stopServing.
 */
#include "estimate/rank_batch.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace kestrune::estimate {

namespace {

constexpr int kWorkTag = 7101;
constexpr int kResultTag = 7102;
constexpr int kStopTag = 7103;
// A point of the search from start s goes with tag kStartWorkTag + s, its
// result comes back with kStartResultTag + s.
constexpr int kStartWorkTag = 10000;
// The two ranges stay apart for start numbers below 10000: start 3 goes out as 10003 and comes
// back as 20003.
constexpr int kStartResultTag = 20000;

// An evaluation as bytes: status, seconds, then the message, the moments and
// the cells, each behind its length.
template <class T>
void put(std::vector<char>& out, const T& v) {
    // Copies the raw bytes, so T must be trivially copyable and all ranks must share one data
    // representation.
    const char* p = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

// Copies with memcpy because a value behind a message of arbitrary length may be unaligned. Moves
// at past the value, so reads must follow the order of the writes.
template <class T>
T take(const std::vector<char>& in, std::size_t& at) {
    T v;
    std::memcpy(&v, in.data() + at, sizeof(T));
    at += sizeof(T);
    return v;
}

// The order and types of these fields are the wire format; a change here needs the same change in
// unpack.
void pack(std::vector<char>& out, const Evaluation& e) {
    put(out, e.status);
    put(out, e.seconds);
    put(out, static_cast<std::uint64_t>(e.message.size()));
    out.insert(out.end(), e.message.begin(), e.message.end());
    put(out, static_cast<std::uint64_t>(e.moments.size()));
    for (double m : e.moments) put(out, m);
    put(out, static_cast<std::uint64_t>(e.cells.size()));
    for (long long c : e.cells) put(out, c);
}

// Leaves at just behind this evaluation, so that repeated calls read several from one buffer.
Evaluation unpack(const std::vector<char>& in, std::size_t& at) {
    Evaluation e;
    e.status = take<int>(in, at);
    e.seconds = take<double>(in, at);
    const auto length = take<std::uint64_t>(in, at);
    e.message.assign(in.data() + at, length);
    at += length;
    e.moments.resize(take<std::uint64_t>(in, at));
    for (double& m : e.moments) m = take<double>(in, at);
    e.cells.resize(take<std::uint64_t>(in, at));
    for (long long& c : e.cells) c = take<long long>(in, at);
    return e;
}

// The length is not known beforehand, so the probe waits for the message and gives its size before
// the buffer is made. No other thread may receive with the same rank and tag between the two
// calls.
std::vector<char> receiveBytes(const Ranks& ranks, int from, int tag) {
    MPI_Status status;
    MPI_Probe(from, tag, ranks.comm, &status);
    int bytes = 0;
    MPI_Get_count(&status, MPI_CHAR, &bytes);
    std::vector<char> in(static_cast<std::size_t>(bytes));
    MPI_Recv(in.data(), bytes, MPI_CHAR, from, tag, ranks.comm, MPI_STATUS_IGNORE);
    return in;
}

}  // namespace

StartRunner rankStarts(const Ranks& ranks, const ModelRunner& runner, const std::vector<std::string>& parameterNames,
                       int starts) {
    int own = 0;  // starts of the first rank
    // Start s belongs to rank (s - 1) mod size: 7 starts on 3 ranks give the first rank starts 1,
    // 4 and 7, so own is 3.
    for (int s = 1; s <= starts; ++s) own += (s - 1) % ranks.size == 0;
    return [ranks, &runner, parameterNames, own](const std::vector<double>& x, int start, int threads) {
        const int rank = (start - 1) % ranks.size;
        if (rank == 0) {
            const int total = threads > 0 ? threads : omp_get_max_threads();
            // Splits the first rank's threads among its own starts, which may search at the same
            // time: 16 threads for 3 starts give 5 each, and never less than 1.
            return runner.evaluate(parameterNames, x, std::max(1, total / std::max(1, own)));
        }
        // The same layout as a batch, with a count of 1, so the server reads both alike.
        std::vector<double> work{1, static_cast<double>(x.size())};
        work.insert(work.end(), x.begin(), x.end());
        MPI_Send(work.data(), static_cast<int>(work.size()), MPI_DOUBLE, rank, kStartWorkTag + start, ranks.comm);
        const std::vector<char> in = receiveBytes(ranks, rank, kStartResultTag + start);
        std::size_t at = 0;
        return unpack(in, at);
    };
}

BatchRunner rankBatch(const Ranks& ranks, const ModelRunner& runner, const std::vector<std::string>& parameterNames) {
    const BatchRunner local = localBatch(runner, parameterNames);
    return [ranks, local](const std::vector<std::vector<double>>& points, int threads) {
        const int size = ranks.size;
        const std::size_t k = points.empty() ? 0 : points[0].size();
        // Point i to rank i mod size; each other rank gets [count, K, points...].
        for (int r = 1; r < size; ++r) {
            // A rank left without points still gets this header and answers with an empty message,
            // which keeps sends and receives paired when there are fewer points than ranks.
            std::vector<double> work{0, static_cast<double>(k)};
            // With 5 points on 3 ranks, rank 1 gets points 1 and 4, rank 2 gets point 2, and rank
            // 0 keeps 0 and 3.
            for (std::size_t i = r; i < points.size(); i += size) {
                work.insert(work.end(), points[i].begin(), points[i].end());
                work[0] += 1;
            }
            MPI_Send(work.data(), static_cast<int>(work.size()), MPI_DOUBLE, r, kWorkTag, ranks.comm);
        }
        std::vector<std::vector<double>> own;
        for (std::size_t i = 0; i < points.size(); i += size) own.push_back(points[i]);
        std::vector<Evaluation> results(points.size());
        // Runs after the sends, so that the other ranks compute at the same time.
        const std::vector<Evaluation> ownResults = local(own, threads);
        for (std::size_t j = 0; j < ownResults.size(); ++j) results[j * size] = ownResults[j];
        for (int r = 1; r < size; ++r) {
            const std::vector<char> in = receiveBytes(ranks, r, kResultTag);
            std::size_t at = 0;
            // The server packs in the order it was sent the points, so the same stride puts each
            // result back at its point's index.
            for (std::size_t i = r; i < points.size(); i += size) results[i] = unpack(in, at);
        }
        return results;
    };
}

// Uses this rank's own thread setting; the one given to the batch on rank 0 is not sent along.
void serveEvaluations(const Ranks& ranks, const ModelRunner& runner, const std::vector<std::string>& parameterNames,
                      int threads) {
    const BatchRunner local = localBatch(runner, parameterNames);
    for (;;) {
        int ready = 0;
        MPI_Status status;
        MPI_Iprobe(0, MPI_ANY_TAG, ranks.comm, &ready, &status);
        if (!ready) {
            // Sleeping between polls leaves the core free while idle, where a blocking probe may
            // spin; a request can wait about 2 ms for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        int count = 0;
        MPI_Get_count(&status, MPI_DOUBLE, &count);
        std::vector<double> work(static_cast<std::size_t>(count));
        MPI_Recv(work.data(), count, MPI_DOUBLE, 0, status.MPI_TAG, ranks.comm, MPI_STATUS_IGNORE);
        // Tested before the header is read, because a stop message holds a single double and has
        // no work[1].
        if (status.MPI_TAG == kStopTag) return;
        const std::size_t n = static_cast<std::size_t>(work[0]), k = static_cast<std::size_t>(work[1]);
        std::vector<std::vector<double>> points(n);
        // Skips the two header values: with k = 2, point 1 is work[4] and work[5].
        for (std::size_t i = 0; i < n; ++i) points[i].assign(work.begin() + 2 + i * k, work.begin() + 2 + (i + 1) * k);
        std::vector<char> out;
        for (const Evaluation& e : local(points, threads)) pack(out, e);
        const int reply = status.MPI_TAG >= kStartWorkTag ? kStartResultTag + (status.MPI_TAG - kStartWorkTag)
                                                          : kResultTag;
        MPI_Send(out.data(), static_cast<int>(out.size()), MPI_CHAR, 0, reply, ranks.comm);
    }
}

// For rank 0 to call once its last results are in. With a single rank it sends nothing.
void stopServing(const Ranks& ranks) {
    double none = 0;
    for (int r = 1; r < ranks.size; ++r) MPI_Send(&none, 1, MPI_DOUBLE, r, kStopTag, ranks.comm);
}

}  // namespace kestrune::estimate
