// libFuzzer target for the catalogue reader: any text must give a catalogue or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/CatalogueReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kf::CatalogueRead r = kf::CatalogueReader::Read(text);
    if (r.Ok() && r.catalogue.lstID_All.size() != r.catalogue.levels.size()) __builtin_trap();
    return 0;
}
