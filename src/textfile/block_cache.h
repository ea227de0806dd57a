// A file layer over another one that moves the transfers of a regular file
// through a larger block of its own, as a disk cache would: the streams move
// 1024 bytes at a time, and an operating-system call for each would cost
// more than all the rest of a run. It knows no operating system: it is set
// over one (or, in tests, over the in-memory layer).
//
// The contract: every result, every position and every byte that reaches the
// file are those the layer beneath gives for the same operations made
// directly, but for two things. A write's failure to pass bytes on is told
// later, by the next flush or the close, as a disk cache tells it (and by
// every flush and the close after it). And a move to the end of a file that
// its handle holds alone (its lock) answers from the length it knows. Devices,
// pipes and handles this layer did not open are passed straight through.
#ifndef TOVREK_TEXTFILE_BLOCK_CACHE_H
#define TOVREK_TEXTFILE_BLOCK_CACHE_H

#include "file.h"

// The cached layer over below, which must stay valid while the layer is
// used; one at a time: setting it over another layer forgets the blocks of
// the last one.
const file_ops *block_cache_over(const file_ops *below);

#endif
