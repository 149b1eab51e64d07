#pragma once
// A drawn eye for Red Eye's tests: skin around a brown iris around a pupil
// lit red (or white) by a flash, with a catchlight, soft edges and a little
// sensor noise. RGBA bytes, the eye in the middle.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace RedEyeFixture {

inline constexpr int kSide = 160;
inline constexpr double kPupilRadius = 10;
inline constexpr double kIrisRadius = 24;
inline const cv::Point2d kCentre {80, 80};

inline cv::Scalar rgba(double red, double green, double blue)
{
    return {red * 255, green * 255, blue * 255, 255};
}

// `pupil` is the flash-lit pupil's colour (0…1 RGB).
inline cv::Mat eye(cv::Scalar pupil, int width = kSide, int height = kSide)
{
    constexpr int kOversampling = 4;
    cv::Mat large(height * kOversampling, width * kOversampling, CV_8UC4, rgba(0.85, 0.65, 0.55));
    const cv::Point centre(static_cast<int>(kCentre.x * kOversampling), static_cast<int>(kCentre.y * kOversampling));
    cv::circle(large, centre, static_cast<int>(kIrisRadius * kOversampling), rgba(0.45, 0.30, 0.18), cv::FILLED);
    cv::circle(large, centre, static_cast<int>(kPupilRadius * kOversampling), pupil, cv::FILLED);
    cv::circle(large, centre + cv::Point(-3 * kOversampling, -3 * kOversampling), 2 * kOversampling,
        rgba(0.98, 0.98, 0.98), cv::FILLED);
    cv::Mat picture;
    cv::resize(large, picture, {width, height}, 0, 0, cv::INTER_AREA);
    cv::Mat noise(picture.size(), CV_16SC4);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2);
    cv::Mat signedPicture;
    picture.convertTo(signedPicture, CV_16SC4);
    signedPicture += noise;
    signedPicture.convertTo(picture, CV_8UC4);
    cv::Mat alpha(picture.size(), CV_8UC1, cv::Scalar(255));
    cv::insertChannel(alpha, picture, 3);
    return picture;
}

inline cv::Scalar redPupil() { return rgba(0.78, 0.14, 0.12); }
inline cv::Scalar whitePupil() { return rgba(0.93, 0.92, 0.90); }

}  // namespace RedEyeFixture
