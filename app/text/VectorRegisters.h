#pragma once

namespace orl::text {

// Marks the upper halves of the processor's AVX registers unused (nothing where the
// processor has none). Code that leaves them in use makes every SSE instruction after it
// on the same thread slower, and a thread started meanwhile inherits that state; Qt's
// bitmap reading does so.
void ClearUpperVectorState();

} // namespace orl::text
