#include "engine/enhance_engine.h"

namespace orvan {

// The stages are not built yet: the engine binds its ports and runs no group.
void EnhanceEngine::buildGraph(uint32_t /*width*/, uint32_t /*height*/) {}

}  // namespace orvan
