// Large text files formatted in parallel and written in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <span>

#include "formats/text_writer.h"

namespace kestrune {

// Formats chunk `chunk` into `text` (which arrives empty). Runs on any
// thread, several chunks at once.
using ChunkFormat = std::function<void(std::size_t chunk, TextBuffer& text)>;
// `formatted` of `count` chunks are formatted; called by one thread at a time.
using ChunkProgress = std::function<void(std::size_t formatted, std::size_t count)>;

// Writes chunks 0 .. count - 1, chunk c to files[c % files.size()], each
// file's chunks in chunk order, so the bytes never depend on the thread count.
// The chunks are formatted a batch at a time (about one per thread) into one
// of two sets of buffers while the previous batch is appended, each file by
// one thread. progress is called after each batch is formatted.
//
// No exception leaves the threads: a chunk whose formatting or writing throws
// ends the writing of its file (the other files are written to the end), and
// once every thread is done the first failure in file order is rethrown, then
// a failure of progress. The files are not committed.
//
// With `stop`, the flag is read once after each batch, by all threads alike
// (one more barrier a batch): set, the writing ends there, the files
// incomplete; the caller sees the flag and abandons them.
void writeChunks(std::span<TextWriter* const> files, std::size_t count, const ChunkFormat& format,
                 const ChunkProgress& progress = {}, const std::atomic<bool>* stop = nullptr);

}  // namespace kestrune
