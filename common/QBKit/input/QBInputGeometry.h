/*
 * Provides the small value types the input code computes with: a point with component-wise vector
 * arithmetic and a length, a size, a rectangle, and per-edge insets. All four are plain aggregates
 * of doubles compared member by member with defaulted ==, and most operations are constexpr.
 */
#pragma once

// Plain value geometry for the input model: points and sizes in view points or content units,
// rectangles with a top-left origin (y grows downwards), and per-edge insets.

#include <algorithm>
#include <cmath>

struct QBInputPoint {
    double x = 0.0;
    double y = 0.0;

    friend constexpr QBInputPoint operator+(QBInputPoint a, QBInputPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr QBInputPoint operator-(QBInputPoint a, QBInputPoint b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr QBInputPoint operator*(QBInputPoint a, double s) { return {a.x * s, a.y * s}; }
    friend constexpr QBInputPoint operator*(double s, QBInputPoint a) { return {a.x * s, a.y * s}; }
    friend constexpr QBInputPoint operator/(QBInputPoint a, double s) { return {a.x / s, a.y / s}; }
    constexpr QBInputPoint& operator+=(QBInputPoint o) { x += o.x; y += o.y; return *this; }
    constexpr QBInputPoint& operator-=(QBInputPoint o) { x -= o.x; y -= o.y; return *this; }
    friend constexpr bool operator==(QBInputPoint, QBInputPoint) = default;

    // Uses std::hypot, which avoids overflow when squaring large components; (3,4) gives 5.
    double length() const { return std::hypot(x, y); }
};

inline double QBInputDistance(QBInputPoint a, QBInputPoint b) { return (a - b).length(); }

struct QBInputSize {
    double width = 0.0;
    double height = 0.0;

    friend constexpr bool operator==(QBInputSize, QBInputSize) = default;
    // A zero or negative extent in either dimension counts as empty, so {5, 0} is empty.
    constexpr bool isEmpty() const { return width <= 0.0 || height <= 0.0; }
};

struct QBInputRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    friend constexpr bool operator==(QBInputRect, QBInputRect) = default;

    constexpr QBInputPoint origin() const { return {x, y}; }
    constexpr QBInputSize size() const { return {width, height}; }
    constexpr QBInputPoint center() const { return {x + width / 2.0, y + height / 2.0}; }
    constexpr double maxX() const { return x + width; }
    constexpr double maxY() const { return y + height; }
    constexpr bool isEmpty() const { return width <= 0.0 || height <= 0.0; }
    // Edges are inclusive: for {0,0,10,10}, the point (10,10) is contained.
    constexpr bool contains(QBInputPoint p) const { return p.x >= x && p.x <= maxX() && p.y >= y && p.y <= maxY(); }
    // True when `inner` lies inside this rectangle, allowing `tolerance` on every edge.
    constexpr bool contains(const QBInputRect& inner, double tolerance = 0.0) const
    {
        // With tolerance 1, {0,0,10,10} contains {-1,0,11,10}, because x -1 >= -1 and maxX 10 <=
        // 11.
        return inner.x >= x - tolerance && inner.y >= y - tolerance && inner.maxX() <= maxX() + tolerance
            && inner.maxY() <= maxY() + tolerance;
    }
    static constexpr QBInputRect centeredAt(QBInputPoint c, QBInputSize s)
    {
        // Centring size {20,10} at (50,50) gives origin (40,45).
        return {c.x - s.width / 2.0, c.y - s.height / 2.0, s.width, s.height};
    }
};

struct QBInputInsets {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;

    friend constexpr bool operator==(QBInputInsets, QBInputInsets) = default;
};
