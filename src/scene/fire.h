#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace zev {

// The fire that burns along the bottom of the scene: a heat buffer as wide as the GL panel and
// 200 + 4 cells high (three spark rows at the bottom, the visible rows above them) and the
// palette that turns heat into RGBA pixels. Pure computation; DrawFire puts it on screen.
class MyFireRoutine {
public:
    static constexpr int kImageRows = 200;
    static constexpr int kSparkRows = 3;
    // Key colours, packed with R in the low byte: white, orange-red, yellow, pale yellow.
    static constexpr std::array<std::uint32_t, 4> Colours{0xFFFFFF, 0x0032FF, 0x00FFFF, 0x9BFFFF};
    static constexpr int PaletteStart = 100;
    static constexpr int SparkChance = 10; // out of 15
    static constexpr int MaxRun = 35;

    // Seeds the random source; tests pass a fixed seed to replay the same sparks.
    explicit MyFireRoutine(std::uint32_t seed = std::random_device{}());

    // Starts cold for a panel `width` pixels wide (0 or less: no fire) and rebuilds the palette.
    void ResetFire(int width);
    // One step: new sparks, heat rising and cooling, and the W x 200 pixels written into image
    // as RGBA bytes, bottom row first. An image smaller than ImageBytes(HeatWidth()) - 8 is left
    // alone (the heat still advances).
    void StepFire(std::span<std::uint8_t> image);

    // Size of the fire buffer for a panel width: 200 rows of RGBA pixels plus 8 spare bytes.
    static std::size_t ImageBytes(int width) { return width > 0 ? std::size_t(width) * 800 + 8 : 0; }

    int HeatWidth() const { return heatWidth_; }
    int HeatHeight() const { return heatHeight_; }
    std::span<std::uint8_t> Heat() { return heat_; }
    std::span<const std::uint8_t> Heat() const { return heat_; }
    // 256 colours packed as A << 24 | B << 16 | G << 8 | R, so that in memory (little endian) a
    // colour reads R, G, B, A.
    const std::array<std::uint32_t, 256>& Palette() const { return palette_; }

private:
    void BuildPalette();
    std::uint32_t Random() { return random_(); }

    std::array<std::uint32_t, 256> palette_{};
    std::array<std::array<std::uint8_t, 4>, 256> paletteBytes_{}; // palette_ in byte order
    int heatWidth_ = 0;
    int heatHeight_ = 0;
    std::vector<std::uint8_t> heat_;
    std::mt19937 random_;
};

// The fire of one frame, with the model-view matrix at identity: puts the raster position at
// firePoint (the world point under window pixel (1, 1) at depth 0.44), advances the fire when
// frameCounter is even, and draws the buffer as HeatWidth() x 200 RGBA pixels. Blending and depth
// testing are whatever the frame has set. Does nothing before the first ResetFire or when image
// is too small.
void DrawFire(MyFireRoutine& fire, std::span<std::uint8_t> image, const double (&firePoint)[3],
              int frameCounter);

} // namespace zev
