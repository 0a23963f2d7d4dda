// placeholder
#include "Generate.h"
namespace kf::audiogen { int GenerateEffects(const Options&) { return 0; } }
