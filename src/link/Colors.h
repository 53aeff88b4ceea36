#pragma once

#include <cstdint>

// Colours as the program passes them around: 24-bit values red + 256 x green + 65536 x blue.
// The system's own colours are referred to by role, with the high bit set.
namespace Colors {

constexpr std::uint32_t RGB(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red & 0xFF) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           (static_cast<std::uint32_t>(blue & 0xFF) << 16);
}

constexpr std::uint32_t SystemRole = 0x80000000u;
constexpr std::uint32_t ButtonFace = SystemRole | 0x0F;
constexpr std::uint32_t ButtonText = SystemRole | 0x12;
constexpr std::uint32_t WindowBackground = SystemRole | 0x05;
constexpr std::uint32_t WindowText = SystemRole | 0x08;

constexpr bool IsSystemRole(std::uint32_t color) { return (color & SystemRole) != 0; }

// The communication log's colours.
constexpr std::uint32_t LogBlue = RGB(0, 0, 255);
constexpr std::uint32_t LogDarkGreen = RGB(0, 127, 0);
constexpr std::uint32_t LogOrange = RGB(255, 128, 0);
constexpr std::uint32_t LogMagenta = RGB(255, 0, 255);
constexpr std::uint32_t LogRed = RGB(255, 0, 0);

}  // namespace Colors
