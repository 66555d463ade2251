#pragma once

#include "bridge/command_dispatcher.h"

namespace tonquel {

// The dispatcher's operations bound to the audio engine.
EngineOperations engine_operations();

}  // namespace tonquel
