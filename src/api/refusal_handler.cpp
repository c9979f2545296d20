// The process-wide refusal handler, exported beside the front ends; the refusal path that uses
// it is the call boundary's refuseCall.
#include "boundary/error_hook.h"
#include "lumivex.h"

namespace orvan {

void setRefusalHandler(void (*handler)(const char* line, void* user), void* user) noexcept {
  installRefusalHandler({handler, handler != nullptr ? user : nullptr});
}

}  // namespace orvan
