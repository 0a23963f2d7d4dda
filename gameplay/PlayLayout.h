// The play area's numbers: the camera, the canvas and the tile unit they give. The play screen is built on them and
// the chart tool lays charts out with them.
#pragma once

namespace kf {

struct PlayLayout {
    // 1280 UI units of height cover 2 x 1040 scene units, so one UI unit is 1.625 scene units (xScaleUI). With the
    // Original speed of 1300 scene units a second the field scrolls 800 UI units a second: two and a half tiles of
    // 320 UI units (sizeNode, from PoinTop at 640), four of which fill the play area. A taller canvas moves PoinTop
    // to its top edge and lowers the scale with its height: taller tiles at the same pace.
    static constexpr float kCameraHalfHeight = 1040.f;
    static constexpr float kPoinTop = 640.f;
    static constexpr float kCanvasHeight = 1280.f;
    static constexpr float kCanvasWidth = 720.f;
    // What the game controller derives from them: scene units per UI unit, and the height of a plain tile.
    static constexpr float kScaleUI = 2.f * kCameraHalfHeight / kCanvasHeight;
    static constexpr int kSizeNode = static_cast<int>(kPoinTop) / 2;
};

}  // namespace kf
