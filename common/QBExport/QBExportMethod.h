#pragma once
// The ways a finished picture can leave the application. The numbers are
// shared by the share menu (as its item tags) and by the usage reports, so
// they never change.

enum QBExportMethod : unsigned long {
    QBExportMethodFacebook = 0,
    QBExportMethodMessenger = 1,
    QBExportMethodTwitter = 2,
    QBExportMethodTumblr = 3,
    QBExportMethodFlickr = 4,
    QBExportMethodMail = 5,
    QBExportMethodCameraRoll = 6,  // the photo library
    QBExportMethodInstagram = 7,   // the photo-sharing application
    QBExportMethodOpenIn = 8,      // any application that opens JPEG pictures
};

inline constexpr unsigned long QBExportMethodCount = 9;
