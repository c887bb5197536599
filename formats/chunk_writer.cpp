#include "formats/chunk_writer.h"

#include <omp.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace kestrune {

namespace {

// A formatted chunk, or the exception its formatting threw.
struct Slot {
    TextBuffer text;
    std::exception_ptr failure;
};

}  // namespace

void writeChunks(std::span<TextWriter* const> files, std::size_t count, const ChunkFormat& format,
                 const ChunkProgress& progress, const std::atomic<bool>* stop) {
    if (count == 0) return;
    if (files.empty()) throw std::invalid_argument("writeChunks: chunks but no file to write them to");
    const std::size_t nFiles = files.size();
    // A batch is a whole number of rounds over the files, so that chunk
    // first + u of a batch goes to file u % nFiles.
    const std::size_t threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    const std::size_t batch = nFiles * ((threads + nFiles - 1) / nFiles);
    const std::size_t batches = (count + batch - 1) / batch;
    std::vector<Slot> slots(2 * batch);  // batch k in set k % 2
    std::vector<std::exception_ptr> failure(nFiles);
    std::exception_ptr progressFailure;
    bool stopped = false;

    // Each pass appends batch k - 1 (threads without a file go on to the
    // formatting) and formats batch k; the formatting loop's closing barrier
    // makes batch k complete, and set k % 2 free again, before the next pass.
#pragma omp parallel
    for (std::size_t k = 0; k <= batches; ++k) {
        if (k > 0) {
            const std::size_t first = (k - 1) * batch, n = std::min(batch, count - first);
            Slot* set = &slots[(k - 1) % 2 * batch];
#pragma omp for schedule(dynamic, 1) nowait
            for (std::size_t f = 0; f < nFiles; ++f) {
                for (std::size_t u = f; u < n && !failure[f]; u += nFiles) {
                    if (set[u].failure) {
                        failure[f] = set[u].failure;
                        break;
                    }
                    try {
                        files[f]->append(set[u].text);
                    } catch (...) {
                        failure[f] = std::current_exception();
                    }
                }
            }
        }
        if (k == batches) break;
        const std::size_t first = k * batch, n = std::min(batch, count - first);
        Slot* set = &slots[k % 2 * batch];
#pragma omp for schedule(dynamic, 1)
        for (std::size_t u = 0; u < n; ++u) {
            Slot& slot = set[u];
            slot.text.clear();
            slot.failure = nullptr;
            try {
                format(first + u, slot.text);
            } catch (...) {
                slot.failure = std::current_exception();
            }
        }
        if (progress) {
#pragma omp single nowait
            if (!progressFailure) {
                try {
                    progress(first + n, count);
                } catch (...) {
                    progressFailure = std::current_exception();
                }
            }
        }
        if (stop) {
            // One reading for the whole team, so that every thread leaves at the same batch.
#pragma omp single
            stopped = stop->load(std::memory_order_relaxed);
            if (stopped) break;
        }
    }
    if (stopped) return;
    for (const std::exception_ptr& e : failure)
        if (e) std::rethrow_exception(e);
    if (progressFailure) std::rethrow_exception(progressFailure);
}

}  // namespace kestrune
