#pragma once
// Decoding a FetchResults reply where it lies: in the frame it came in.
//
// Numbers stay in the frame as the wire has them (big-endian arrays), strings
// and binaries are indexed by the offsets of their lengths, NULL bitmaps are
// used as they came: nothing is copied or allocated per value, and a block of
// the shape of the previous one allocates nothing at all. Every length and
// count in the reply is checked against the bytes left in the frame before it
// is used, so no reply makes the driver allocate more than a small multiple of
// its own size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TCLIService_types.h"
#include "statement/result_set.h"

namespace plexor::statement {

// Decodes the FetchResults reply message in frame[0, size): reply gets the
// status and hasMoreRows, columns one entry per column of the block (resized,
// their storage reused), pointing into frame. A reply without columns leaves
// columns empty; after a throw, columns hold nothing to read. Throws TProtocolException (INVALID_DATA, with a
// text saying what is wrong) for bytes that are no FetchResults reply, and TApplicationException for an
// exception reply or a reply to another call.
void decodeFetchReply(const uint8_t* frame, size_t size, FetchReply& reply,
                      std::vector<BlockColumn>& columns);

}  // namespace plexor::statement
