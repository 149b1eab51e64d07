/*
 * Builds and combines column-major 4x4 matrices: the factories fill single elements through at(),
 * the product and point mapping read them the same way, and inversion goes through OpenCV in
 * double precision before narrowing back to float.
 */
#include "common/QBKit/rendering/QBMatrix4.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

QBMatrix4 QBMatrix4::identity()
{
    QBMatrix4 result;
    for (int i = 0; i < 4; ++i)
        result.at(i, i) = 1;
    return result;
}

QBMatrix4 QBMatrix4::ortho(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    QBMatrix4 result;
    // Maps left..right onto -1..1: for ortho(0, 100, 0, 50, -1, 1), at(0,0) is 0.02 and at(0,3) is
    // -1, so x = 0 gives -1 and x = 100 gives 1.
    result.at(0, 0) = 2 / (right - left);
    result.at(1, 1) = 2 / (top - bottom);
    result.at(2, 2) = -2 / (farZ - nearZ);
    result.at(0, 3) = -(right + left) / (right - left);
    result.at(1, 3) = -(top + bottom) / (top - bottom);
    result.at(2, 3) = -(farZ + nearZ) / (farZ - nearZ);
    result.at(3, 3) = 1;
    return result;
}

QBMatrix4 QBMatrix4::translation(float x, float y, float z)
{
    QBMatrix4 result = identity();
    result.at(0, 3) = x;
    result.at(1, 3) = y;
    result.at(2, 3) = z;
    return result;
}

QBMatrix4 QBMatrix4::scale(float x, float y, float z)
{
    QBMatrix4 result;
    result.at(0, 0) = x;
    result.at(1, 1) = y;
    result.at(2, 2) = z;
    result.at(3, 3) = 1;
    return result;
}

QBMatrix4 QBMatrix4::operator*(const QBMatrix4& other) const
{
    QBMatrix4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += at(r, k) * other.at(k, c);
            result.at(r, c) = sum;
        }
    return result;
}

QBPoint QBMatrix4::transformPoint(QBPoint point) const
{
    // The z column is skipped because the point's z is 0; w stays 1 for matrices whose bottom row
    // is 0 0 0 1.
    const double x = at(0, 0) * point.x + at(0, 1) * point.y + at(0, 3);
    const double y = at(1, 0) * point.x + at(1, 1) * point.y + at(1, 3);
    const double w = at(3, 0) * point.x + at(3, 1) * point.y + at(3, 3);
    return {x / w, y / w};
}

QBRect QBMatrix4::transformRect(const QBRect& rect) const
{
    // All four corners are mapped because a rotation or flip can move any of them to the extremes.
    const QBPoint corners[] = {transformPoint({rect.x, rect.y}), transformPoint({rect.maxX(), rect.y}),
        transformPoint({rect.x, rect.maxY()}), transformPoint({rect.maxX(), rect.maxY()})};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const auto& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

QBMatrix4 QBMatrix4::inverse(bool* invertible) const
{
    cv::Matx44d source;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            source(r, c) = at(r, c);
    cv::Matx44d inverted;
    const double determinant = cv::invert(source, inverted, cv::DECOMP_LU);
    // With LU, cv::invert returns the determinant, so zero marks a singular matrix; the result is
    // returned whatever the flag says.
    if (invertible)
        *invertible = determinant != 0;
    QBMatrix4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.at(r, c) = static_cast<float>(inverted(r, c));
    return result;
}
