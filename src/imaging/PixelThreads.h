#pragma once

#include <cstddef>
#include <functional>

// How many threads the pixel operations may use: KAVELO_THREADS when set,
// else the number of processors. SetPixelThreadCount overrides both (0 goes
// back to automatic); benchmarks use it to give every contender the same.
int PixelThreadCount();
void SetPixelThreadCount(int count);

// Whether the vector (SSE/AVX) paths may be used when the processor has them.
// They give the same bytes as the plain paths; tests switch them off to
// compare the two.
bool PixelVectorsEnabled();
void SetPixelVectorsEnabled(bool enabled);

// Runs body(begin, end) over the items [0, count) in blocks of `grain` items,
// spread over the pixel threads when the work is large enough (workBytes is
// roughly how many bytes the whole job touches). After items finish,
// itemsDone(n) is called on the calling thread with the number of leading
// items now complete, in increasing order, ending with count. If body (on
// any thread) or itemsDone throws, the other threads stop taking blocks, all
// are joined, and the first exception is raised on the calling thread.
void ParallelFor(int count, int grain, std::size_t workBytes,
                 const std::function<void(int begin, int end)>& body,
                 const std::function<void(int done)>& itemsDone);
