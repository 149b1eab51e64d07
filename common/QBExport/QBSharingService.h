#pragma once
// The services a picture can be shared to. The numbers are stored (usage
// reports, remembered choices), so they never change.
enum QBSharingService : unsigned {
    QBSharingServiceMessenger = 0,
    QBSharingServiceFacebook = 1,
    QBSharingServiceTwitter = 2,
    QBSharingServiceFlickr = 3,
    QBSharingServiceTumblr = 4,
};
