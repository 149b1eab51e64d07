#pragma once
// The window's two layouts, chosen by its width: one binary serves tablets,
// desktops and phones.
enum class VelloraLayout { Tablet, Phone };

// Narrower than this (in points) is a phone.
constexpr double kVelloraPhoneWidthLimit = 600;

constexpr VelloraLayout VelloraLayoutForWidth(double width)
{
    return width < kVelloraPhoneWidthLimit ? VelloraLayout::Phone : VelloraLayout::Tablet;
}

// Room kept free around the fitted photograph: a frame of canvas on a large
// screen, every point for the picture on a phone.
constexpr double VelloraCanvasPadding(VelloraLayout layout)
{
    return layout == VelloraLayout::Tablet ? 16.0 : 0.0;
}
