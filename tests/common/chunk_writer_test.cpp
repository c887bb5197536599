#include "formats/chunk_writer.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "driver/run_context.h"
#include "test_dir.h"

namespace {

using kestrune::TextBuffer;
using kestrune::TextWriter;
using kestrune::testing::readText;
using kestrune::testing::TempDir;

// Chunk c: its number and a length that varies from chunk to chunk. Every
// other chunk is slow, so that chunks finish out of order.
std::string chunkText(std::size_t c) { return "chunk " + std::to_string(c) + std::string(c * 7 % 13, '.') + "\n"; }

void formatChunk(std::size_t c, TextBuffer& buf) {
    if (c % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    buf.text(chunkText(c));
}

struct Files {
    explicit Files(const TempDir& dir, int n) {
        for (int f = 0; f < n; ++f) {
            paths.push_back(dir.file("f" + std::to_string(f) + ".txt"));
            owned.push_back(std::make_unique<TextWriter>(paths.back()));
            writers.push_back(owned.back().get());
        }
    }
    // What file f holds when its chunks of 0 .. count - 1 are written in order.
    std::string expected(std::size_t f, std::size_t count) const {
        std::string s;
        for (std::size_t c = f; c < count; c += paths.size()) s += chunkText(c);
        return s;
    }
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<TextWriter>> owned;
    std::vector<TextWriter*> writers;
};

TEST(ChunkWriter, EachFileTakesItsChunksInOrderAtAnyThreadCount) {
    for (int threads : {1, 2, 3, 8})
        for (int nFiles : {1, 2, 5})
            for (std::size_t count : {0, 1, 4, 37}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(nFiles) + " files, " +
                             std::to_string(count) + " chunks");
                const kestrune::ScopedThreads scoped(threads);
                TempDir dir;
                Files files(dir, nFiles);
                std::atomic<int> inProgress{0};
                std::vector<std::size_t> reported;
                kestrune::writeChunks(files.writers, count, formatChunk, [&](std::size_t done, std::size_t total) {
                    EXPECT_EQ(inProgress.fetch_add(1), 0) << "progress called by two threads at once";
                    EXPECT_EQ(total, count);
                    reported.push_back(done);
                    inProgress.fetch_sub(1);
                });
                for (auto& w : files.owned) w->commit();
                for (int f = 0; f < nFiles; ++f) EXPECT_EQ(readText(files.paths[f]), files.expected(f, count)) << f;
                if (count > 0) {
                    ASSERT_FALSE(reported.empty());
                    EXPECT_EQ(reported.back(), count);
                    for (std::size_t k = 1; k < reported.size(); ++k) EXPECT_LT(reported[k - 1], reported[k]);
                } else {
                    EXPECT_TRUE(reported.empty());
                }
            }
}

// Every write past 1 MB fails, as on a full disk (a file-size limit with
// SIGXFSZ ignored), for as long as the object lives.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = 1 << 20;
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t oldHandler_;
};

// A failure in one file's chunks (its write, its formatting) is thrown once
// the threads are done, the first in file order whichever thread met it
// first; the other files are written whole. So is a failure of the progress
// function, after all files are written.
TEST(ChunkWriter, FailuresAreThrownAfterTheThreadsAndSpareTheOtherFiles) {
    constexpr std::size_t kCount = 30;
    constexpr int kFiles = 3;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const kestrune::ScopedThreads scoped(threads);
        {
            // File 0's chunks are 300 kB each: its writes pass the limit.
            // The other files stay far below it.
            TempDir dir;
            Files files(dir, kFiles);
            std::string caught;
            {
                const FileSizeLimit limit;
                try {
                    kestrune::writeChunks(files.writers, kCount, [](std::size_t c, TextBuffer& buf) {
                        if (c % kFiles == 0)
                            buf.text(std::string(300000, 'x'));
                        else
                            formatChunk(c, buf);
                    });
                } catch (const kestrune::FileError& e) {
                    caught = e.what();
                }
            }
            EXPECT_EQ(caught, files.writers[0]->path() + ": write failed (File too large)");
            files.owned[0].reset();  // never committed: nothing under its name
            EXPECT_FALSE(std::filesystem::exists(files.paths[0]));
            for (int f = 1; f < kFiles; ++f) {
                files.owned[f]->commit();
                EXPECT_EQ(readText(files.paths[f]), files.expected(f, kCount)) << f;
            }
        }
        {
            // Chunks 7 (file 1) and 24 (file 0) fail to format: file 0's is
            // the one reported; file 2 is whole.
            TempDir dir;
            Files files(dir, kFiles);
            try {
                kestrune::writeChunks(files.writers, kCount, [](std::size_t c, TextBuffer& buf) {
                    if (c == 7 || c == 24) throw std::runtime_error("chunk " + std::to_string(c));
                    formatChunk(c, buf);
                });
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "chunk 24");
            }
            files.owned[2]->commit();
            EXPECT_EQ(readText(files.paths[2]), files.expected(2, kCount));
        }
        {
            TempDir dir;
            Files files(dir, kFiles);
            EXPECT_THROW(kestrune::writeChunks(files.writers, kCount, formatChunk,
                                               [](std::size_t, std::size_t) { throw std::runtime_error("stop"); }),
                         std::runtime_error);
            for (int f = 0; f < kFiles; ++f) {
                files.owned[f]->commit();
                EXPECT_EQ(readText(files.paths[f]), files.expected(f, kCount)) << f;
            }
        }
    }
}

// A stop flag is read after each batch by all threads alike: set (here by
// the progress function, as a caller's Ctrl-C would be), the writing ends at
// that batch or the next, every thread leaving the loop together and no
// later chunk formatted; never set, it changes nothing.
TEST(ChunkWriter, StopsWithinABatchOfTheStopFlag) {
    constexpr std::size_t kCount = 200;
    constexpr int kFiles = 3;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const kestrune::ScopedThreads scoped(threads);
        const std::size_t batch = kFiles * ((threads + kFiles - 1) / kFiles);
        {
            TempDir dir;
            Files files(dir, kFiles);
            const std::atomic<bool> never{false};
            kestrune::writeChunks(files.writers, kCount, formatChunk, {}, &never);
            for (int f = 0; f < kFiles; ++f) {
                files.owned[f]->commit();
                EXPECT_EQ(readText(files.paths[f]), files.expected(f, kCount)) << f;
            }
        }
        TempDir dir;
        Files files(dir, kFiles);
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> formatted{0};
        std::size_t stoppedAt = 0;
        kestrune::writeChunks(
            files.writers, kCount,
            [&](std::size_t c, TextBuffer& buf) {
                formatted.fetch_add(1);
                formatChunk(c, buf);
            },
            [&](std::size_t done, std::size_t) {
                if (done >= kCount / 4 && stoppedAt == 0) {
                    stoppedAt = done;
                    stop.store(true);
                }
            },
            &stop);
        ASSERT_GT(stoppedAt, 0u);
        EXPECT_GE(formatted.load(), stoppedAt);
        EXPECT_LE(formatted.load(), stoppedAt + batch);
        if (threads == 1) {
            EXPECT_EQ(formatted.load(), stoppedAt);  // the flag is read right after it is set
        }
    }
}

}  // namespace
