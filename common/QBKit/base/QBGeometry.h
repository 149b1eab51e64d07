/*
 * Defines size, point and rectangle values whose equality compares every member through the
 * defaulted operator==. A rectangle stores an origin plus width and height, and maxX and maxY give
 * its far edges for intersection and union. Null is marked by an infinite origin, so each
 * rectangle operation checks isNull first. Intersection with null gives null, and union with null
 * returns the other rectangle unchanged.
 */
#pragma once
// Plain geometry values shared by the engine (double precision, top-left
// origin unless a caller says otherwise).
#include <algorithm>
#include <cmath>
#include <limits>

struct QBSize {
    double width = 0;
    double height = 0;
    bool operator==(const QBSize&) const = default;
};

struct QBPoint {
    double x = 0;
    double y = 0;
    bool operator==(const QBPoint&) const = default;
};

struct QBRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The "no rectangle" value, distinct from any real one (also from the zero rectangle).
    static QBRect null() { return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0}; }
    // Only an infinite origin counts as null, so the zero rectangle {0,0,0,0} is not null,
    // although isEmpty reports it as empty.
    bool isNull() const { return std::isinf(x) || std::isinf(y); }
    // Null rectangles and those with zero or negative width or height are empty.
    bool isEmpty() const { return isNull() || width <= 0 || height <= 0; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    QBRect intersection(const QBRect& other) const
    {
        if (isNull() || other.isNull())
            return null();
        const double left = std::max(x, other.x), top = std::max(y, other.y);
        const double right = std::min(maxX(), other.maxX()), bottom = std::min(maxY(), other.maxY());
        // Edges that only touch still pass this test and give a zero-size rectangle rather than
        // null; e.g. {0,0,10,10} with {5,5,10,10} gives {5,5,5,5}, while {0,0,2,2} with {5,5,1,1}
        // gives null.
        if (right < left || bottom < top)
            return null();
        return {left, top, right - left, bottom - top};
    }

    QBRect unionWith(const QBRect& other) const
    {
        if (isNull())
            return other;
        if (other.isNull())
            return *this;
        // E.g. {0,0,2,2} with {5,5,1,1} gives {0,0,6,6}; a non-null zero-size rectangle still
        // stretches the bounds to reach its origin.
        const double left = std::min(x, other.x), top = std::min(y, other.y);
        return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
    }

    bool operator==(const QBRect&) const = default;
};
