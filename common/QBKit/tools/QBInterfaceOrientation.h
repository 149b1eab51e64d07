/*
 * Gives the four screen orientations the values 1 to 4 and builds bit masks from them.
 */
#pragma once
// Screen orientations a screen can be shown in, and their bit set.
enum class QBInterfaceOrientation : unsigned {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline constexpr unsigned QBInterfaceOrientationMask(QBInterfaceOrientation orientation)
{
    // One bit per orientation, shifted by its value: Portrait gives 2, LandscapeLeft 16, and bit 0
    // stays unused.
    return 1u << static_cast<unsigned>(orientation);
}
inline constexpr unsigned QBInterfaceOrientationMaskPortrait = QBInterfaceOrientationMask(QBInterfaceOrientation::Portrait);
// 2 | 4 | 8 | 16 = 30.
inline constexpr unsigned QBInterfaceOrientationMaskAll = QBInterfaceOrientationMask(QBInterfaceOrientation::Portrait)
    | QBInterfaceOrientationMask(QBInterfaceOrientation::PortraitUpsideDown)
    | QBInterfaceOrientationMask(QBInterfaceOrientation::LandscapeRight)
    | QBInterfaceOrientationMask(QBInterfaceOrientation::LandscapeLeft);
