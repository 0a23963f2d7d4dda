// placeholder
#include "Generate.h"
namespace kf::audiogen { int GenerateMusic(const Options&) { return 0; } }
