#pragma once

#include "bridge/command_dispatcher.h"
#include "engine/preview/preview_runner.h"

namespace tonquel {

// The dispatcher's operations bound to the audio engine, its previews made by this runner.
EngineOperations engine_operations(PreviewRunner& previews);

}  // namespace tonquel
