// libFuzzer target for the chart reader: any bytes as a chart resource (and as its JSON) must give a layout or a
// problem, never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gameplay/ChartReader.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kf::Log::SetEcho(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kf::ChartLayoutInput in;
    in.sizeNode = size > 0 ? 1 + data[0] * 3 : 300;
    in.xPosOld = size > 1 ? kf::ChartReader::arrPosX[data[1] % 4] : 0;
    unsigned draw = size;
    in.range = [&draw](int lo, int hi) { draw = draw * 1103515245u + 12345u; return lo + static_cast<int>(draw % static_cast<unsigned>(hi - lo)); };
    (void)kf::ChartReader::ReadText(text, "fuzz", in);
    kf::ChartParse p = kf::ChartReader::FromJsonText(text);
    if (p.Ok()) (void)kf::ChartReader::LayOut(p.chart, in);
    return 0;
}
