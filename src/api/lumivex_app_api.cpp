#include "api/front_end.h"
#include "engine/enhance_engine.h"
#include "lumivex.h"

namespace orvan {

void LumivexAppApi::init() { initFrontEnd(engine, width, height, processedWidth, processedHeight); }

void LumivexAppApi::release() { releaseFrontEnd(engine); }

}  // namespace orvan
