#pragma once

namespace vuzavo {

// Gives back the masks kept for the symbols drawn so far on this thread (symbolMask keeps one per
// symbol, size and weight); they are made again when next drawn.
void releaseSymbolMasks();

} // namespace vuzavo
