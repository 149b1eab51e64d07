#pragma once
// 4x4 float matrices as GL takes them (column-major: element (row r, column c)
// at index c * 4 + r), with the few operations the engine needs.
#include "common/QBKit/base/QBGeometry.h"

#include <array>

struct QBMatrix4 {
    std::array<float, 16> m {};

    static QBMatrix4 identity();
    // ortho(left, right, bottom, top, near, far)
    static QBMatrix4 ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
    static QBMatrix4 translation(float x, float y, float z);
    static QBMatrix4 scale(float x, float y, float z);

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
    const float* data() const { return m.data(); }

    QBMatrix4 operator*(const QBMatrix4& other) const;
    // (x, y, 0, 1) transformed and divided by w.
    QBPoint transformPoint(QBPoint point) const;
    // The bounding rectangle of the four transformed corners.
    QBRect transformRect(const QBRect& rect) const;
    QBMatrix4 inverse(bool* invertible = nullptr) const;
    bool operator==(const QBMatrix4&) const = default;
};
