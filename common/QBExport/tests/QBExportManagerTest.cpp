/*
 * Drives QBExportManager end to end against a recording delegate and QBRecordingExportPresenter.
 * Settings are written as a plist into a scratch resource folder, and the XDG Pictures directory
 * points into scratch space. Each test starts an export and waits for the manager's worker to go
 * idle. It then checks the files written, their decoded pixels and metadata, and what the delegate
 * and presenter recorded. Cases cover which methods are offered, saving to the library, mail,
 * open-in, the enlarged photo-sharing picture, Save As and the before-and-after composition.
 */
#include "common/QBExport/QBExportManager.h"

#include "common/QBExport/QBExportSettings.h"
#include "common/QBExport/QBPhotoLibrary.h"
#include "common/QBExport/testing/QBRecordingExportPresenter.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"

#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <thread>

namespace {

// Hands out a fresh image for each request, or nullptr while pixels is empty. It logs outcomes,
// will/did memory brackets and presentations for later checks.
struct RecordingDelegate : QBExportManagerDelegate {
    cv::Mat pixels;  // RGBA, upright
    std::optional<nlohmann::json> metadata;
    std::vector<std::pair<unsigned long, bool>> outcomes;
    std::vector<std::string> brackets;
    int presentedCount = 0;

    std::shared_ptr<QBPlatformImage> editedImageForExportManager(QBExportManager&) override
    {
        // clone gives each image its own buffer, so the manager never shares the pixels a test may
        // reassign later.
        return pixels.empty() ? nullptr : std::make_shared<QBPlatformImage>(pixels.clone(), QBImageAlphaLast);
    }
    std::shared_ptr<QBPlatformImage> originalImageForExportManager(QBExportManager& manager) override
    {
        return editedImageForExportManager(manager);
    }
    void willPerformMemoryIntensiveOperation(QBExportManager&) override { brackets.push_back("will"); }
    void didPerformMemoryIntensiveOperation(QBExportManager&) override { brackets.push_back("did"); }
    std::optional<nlohmann::json> imageMetadataForExportManager(QBExportManager&) override { return metadata; }
    void exportManager(QBExportManager&, unsigned long method, bool success) override
    {
        outcomes.emplace_back(method, success);
    }
    void exportManagerPresentedViewController(QBExportManager&) override { ++presentedCount; }
};

// A portrait taken with the camera turned: EXIF orientation 6 in both
// places, the camera, and a position.
nlohmann::json cameraMetadata()
{
    // Exports are expected to describe the upright 300 by 400 picture the delegate gives:
    // orientation 1 and swapped pixel dimensions, with camera and GPS carried over.
    return {
        {"Orientation", 6},
        {"PixelWidth", 400},
        {"PixelHeight", 300},
        {"{TIFF}", {{"Orientation", 6}, {"Make", "Vellora Test Camera"}, {"Model", "TC-1"}}},
        {"{Exif}", {{"PixelXDimension", 400}, {"PixelYDimension", 300}}},
        {"{GPS}",
            {{"GPSLatitudeRef", "N"}, {"GPSLatitude", {{"type", "Rational"}, {"value", "48/1 51/1 2400/100"}}},
                {"GPSLongitudeRef", "E"}, {"GPSLongitude", {{"type", "Rational"}, {"value", "2/1 21/1 700/100"}}}}},
    };
}

// The first channel grows with x and the second with y, while the third is fixed at 90. Any flip
// or rotation therefore moves the low-first-channel corner away from the top left. x*255/width
// never reaches 255: at width 300 the last column gets 299*255/300 = 254.
cv::Mat gradientPicture(int width, int height)
{
    cv::Mat rgba(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.at<cv::Vec4b>(y, x) = {uchar(x * 255 / width), uchar(y * 255 / height), 90, 255};
    return rgba;
}

// Sorted so that tests indexing into the result get a stable order. A missing folder gives an
// empty list because the error_code overload ends iteration instead of throwing.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Gives null JSON when the file cannot be read.
nlohmann::json metadataOfFile(const std::filesystem::path& path)
{
    auto bytes = QBAtomicFile::read(path);
    return bytes ? QBImageMetadata::read(bytes->data(), bytes->size()) : nlohmann::json(nullptr);
}

}  // namespace

class QBExportManagerTest : public QBFileTest {
protected:
    // The variables must be set before loadSettings and any export read them. XDG_PICTURES_DIR
    // moves the default album, which tests expect at Pictures/<AppName>.
    void SetUp() override
    {
        QBFileTest::SetUp();
        // The settings the application ships name the files and the album.
        resources = scratch() / "resources";
        std::filesystem::create_directories(resources);
        // The mail body is escaped HTML inside the plist and is expected to arrive unescaped.
        // AppName Sample names the album, the attachments and the suggested file names.
        std::ofstream(resources / "QBExportSettings.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Common</key><dict><key>AppName</key><string>Sample</string><key>ShareText</key><string>Made with Sample</string></dict>
  <key>Mail</key><dict><key>Subject</key><string>My portrait</string><key>Body</key><string>&lt;p&gt;Retouched&lt;/p&gt;</string></dict>
  <key>Images</key><dict><key>CompressionQuality</key><real>0.9</real></dict>
</dict></plist>)";
        setenv("VELLORA_RESOURCE_DIR", resources.c_str(), 1);
        ASSERT_TRUE(QBExportSettings::currentSettings()->loadSettings());
        pictures = scratch() / "Pictures";
        setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
        delegate.pixels = gradientPicture(300, 400);
        delegate.metadata = cameraMetadata();
    }
    // Unsets both variables so later tests in the process do not inherit this scratch setup.
    void TearDown() override
    {
        unsetenv("VELLORA_RESOURCE_DIR");
        unsetenv("XDG_PICTURES_DIR");
    }

    // Every export passes the same rect, and the open-in test reads back its x of 10.
    void exportAndWait(unsigned long method)
    {
        manager.exportWithMethod(method, {10, 20, 30, 40});
        ASSERT_TRUE(manager.waitUntilIdle());
    }

    std::filesystem::path resources;
    std::filesystem::path pictures;
    RecordingDelegate delegate;
    QBRecordingExportPresenter presenter;
    // Members are initialised in declaration order, so delegate and presenter exist when the
    // manager takes their addresses.
    QBExportManager manager {&delegate, &presenter};
};

TEST_F(QBExportManagerTest, OffersWhatThisMachineCanDo)
{
    struct Case {
        unsigned long method;
        bool mail, photoSharingApp, available;
    };
    const Case cases[] = {
        {QBExportMethodCameraRoll, false, false, true},
        {QBExportMethodOpenIn, false, false, true},
        {QBExportMethodMail, true, false, true},
        {QBExportMethodMail, false, false, false},
        {QBExportMethodInstagram, false, true, true},
        {QBExportMethodInstagram, false, false, false},
        // The social services come with their sharers.
        {QBExportMethodFacebook, true, true, false},
        {QBExportMethodFlickr, true, true, false},
        {9, true, true, false},
    };
    // Each case sets the presenter before the query, so availability follows canSendMail and
    // canOpenURL at call time.
    for (const auto& c : cases) {
        presenter.mailAvailable = c.mail;
        presenter.photoSharingAppInstalled = c.photoSharingApp;
        EXPECT_EQ(manager.isExportMethodAvailable(c.method), c.available) << "method " << c.method;
    }
}

// An invalid method is only logged. No activity starts, the manager stays free and the delegate
// gets no outcome.
TEST_F(QBExportManagerTest, AnUnknownMethodIsRefusedWithoutAnOutcome)
{
    QBLogCapture log;
    manager.exportWithMethod(9);
    EXPECT_TRUE(log.contains(QBLogLevelError, "Invalid export method given: 9"));
    EXPECT_FALSE(manager.exportInProgress());
    EXPECT_TRUE(delegate.outcomes.empty());
    EXPECT_TRUE(presenter.activities.empty());
}

// Orientation is reset to 1 only where it was present. Metadata without one gains none, and null
// stays null.
TEST_F(QBExportManagerTest, PortraitMetadataIsUprightWithoutInventingAnOrientation)
{
    const auto upright = QBExportManager::portraitMetadata(cameraMetadata());
    EXPECT_EQ(upright["Orientation"], 1);
    EXPECT_EQ(upright["{TIFF}"]["Orientation"], 1);
    EXPECT_EQ(upright["{TIFF}"]["Make"], "Vellora Test Camera");

    const auto without = QBExportManager::portraitMetadata({{"{TIFF}", {{"Make", "X"}}}});
    EXPECT_FALSE(without.contains("Orientation"));
    EXPECT_FALSE(without["{TIFF}"].contains("Orientation"));
    EXPECT_TRUE(QBExportManager::portraitMetadata(nullptr).is_null());

    // The photo library drops only the per-capture entry of Apple maker notes.
    const auto library = QBExportManager::metadataForPhotoLibrary(
        {{"{MakerApple}", {{"11", "ABCD-1234"}, {"8", 3}}}, {"{TIFF}", {{"11", "kept"}}}});
    EXPECT_FALSE(library["{MakerApple}"].contains("11"));
    EXPECT_EQ(library["{MakerApple}"]["8"], 3);
    EXPECT_EQ(library["{TIFF}"]["11"], "kept");
}

// The pixels are stored upright as given. The metadata must agree: orientation 1 and new pixel
// dimensions, with camera and GPS entries unchanged.
TEST_F(QBExportManagerTest, SavesToTheLibraryUprightWithTheCameraAndPositionKept)
{
    exportAndWait(QBExportMethodCameraRoll);

    const auto saved = filesIn(pictures / "Sample");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].extension(), ".jpg");
    EXPECT_EQ(saved[0].filename().string().rfind("Sample ", 0), 0u);
    // IMREAD_IGNORE_ORIENTATION decodes the stored pixels without applying EXIF, so the size and
    // corners show what was actually written.
    const cv::Mat decoded = cv::imread(saved[0].string(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    ASSERT_EQ(decoded.cols, 300);
    ASSERT_EQ(decoded.rows, 400);
    // Upright pixels: the gradient's blue-channel-free corner stays at the top left.
    EXPECT_LT(decoded.at<cv::Vec3b>(2, 2)[2], 20);
    EXPECT_GT(decoded.at<cv::Vec3b>(2, 297)[2], 230);

    const auto metadata = metadataOfFile(saved[0]);
    EXPECT_EQ(metadata["{TIFF}"]["Orientation"], 1);
    EXPECT_EQ(metadata["{TIFF}"]["Make"], "Vellora Test Camera");
    EXPECT_EQ(metadata["{GPS}"]["GPSLatitudeRef"], "N");
    EXPECT_EQ(metadata["{GPS}"]["GPSLatitude"], cameraMetadata()["{GPS}"]["GPSLatitude"]);
    EXPECT_EQ(metadata["{Exif}"]["PixelXDimension"], 300);
    EXPECT_EQ(metadata["{Exif}"]["PixelYDimension"], 400);

    EXPECT_EQ(delegate.outcomes, (std::vector<std::pair<unsigned long, bool>> {{QBExportMethodCameraRoll, true}}));
    // One start and one stop per export, with the localized saving text as the message.
    EXPECT_EQ(presenter.activities, (std::vector<std::string> {"start Saving...", "stop"}));
    EXPECT_TRUE(presenter.alerts.empty());
    ASSERT_EQ(presenter.notices.size(), 1u);

    // A second save never replaces the first.
    exportAndWait(QBExportMethodCameraRoll);
    // Names carry a timestamp and then a counter, so two saves within one second still give two
    // files.
    EXPECT_EQ(filesIn(pictures / "Sample").size(), 2u);
}

// Null metadata must give a JPEG with no GPS and no orientation. A file with no readable metadata
// at all also passes.
TEST_F(QBExportManagerTest, APhotographWithoutMetadataIsSavedWithoutAny)
{
    delegate.metadata = nlohmann::json(nullptr);
    exportAndWait(QBExportMethodCameraRoll);
    const auto saved = filesIn(pictures / "Sample");
    ASSERT_EQ(saved.size(), 1u);
    const auto metadata = metadataOfFile(saved[0]);
    EXPECT_TRUE(metadata.is_null() || !metadata.contains("{GPS}")) << metadata.dump();
    EXPECT_TRUE(metadata.is_null() || !metadata.contains("Orientation")) << metadata.dump();
}

TEST_F(QBExportManagerTest, ALibraryThatCannotBeWrittenSaysSoAndReportsFailure)
{
    // A file where the album folder should be.
    std::filesystem::create_directories(pictures);
    // A regular file under the album's name makes create_directories fail inside addPicture.
    std::ofstream(pictures / "Sample") << "not a folder";
    exportAndWait(QBExportMethodCameraRoll);

    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "Error Saving Photo");
    // The alert message must mention Sample, the album's folder name.
    EXPECT_NE(presenter.alerts[0].message.find("Sample"), std::string::npos);
    EXPECT_EQ(delegate.outcomes, (std::vector<std::pair<unsigned long, bool>> {{QBExportMethodCameraRoll, false}}));
    // The activity is stopped even on failure, and the manager is free for the next export.
    EXPECT_EQ(presenter.activities.back(), "stop");
    EXPECT_FALSE(manager.exportInProgress());
}

TEST_F(QBExportManagerTest, MailAttachesTheJPEGWithTheSettingsTexts)
{
    // A file of an earlier mail goes when the next mail starts.
    auto directory = QBExportManager::exportDirectoryForMethod(QBExportMethodMail);
    ASSERT_TRUE(directory);
    std::ofstream(*directory / "stale.jpg") << "old";

    exportAndWait(QBExportMethodMail);
    ASSERT_EQ(presenter.mails.size(), 1u);
    const auto& mail = presenter.mails[0];
    EXPECT_EQ(mail.subject, "My portrait");
    // The HTML tags escaped in the plist arrive as real markup.
    EXPECT_EQ(mail.htmlBody, "<p>Retouched</p>");
    EXPECT_EQ(mail.attachmentFileName, "Sample.jpg");
    // The MIME type is image/jpg, and the attachment is named after AppName.
    EXPECT_EQ(mail.attachmentMimeType, "image/jpg");
    EXPECT_EQ(mail.attachment.filename(), "Sample.jpg");
    const cv::Mat attached = cv::imread(mail.attachment.string());
    EXPECT_EQ(attached.size(), cv::Size(300, 400));
    EXPECT_FALSE(std::filesystem::exists(*directory / "stale.jpg"));
    EXPECT_EQ(delegate.outcomes, (std::vector<std::pair<unsigned long, bool>> {{QBExportMethodMail, true}}));
    EXPECT_EQ(delegate.presentedCount, 1);

    // Cancelled: reported as not sent.
    presenter.mailResult = QBMailResult::Cancelled;
    exportAndWait(QBExportMethodMail);
    EXPECT_EQ(delegate.outcomes.back(), std::make_pair(static_cast<unsigned long>(QBExportMethodMail), false));

    // removeExportedFiles deletes the whole mail folder, not just the files in it.
    QBExportManager::removeExportedFiles();
    EXPECT_FALSE(std::filesystem::exists(*directory));
}

// Unlike a cancelled mail, a missing mail program reports no outcome at all, only the alert.
TEST_F(QBExportManagerTest, WithoutAMailProgramTheUserIsToldAndNothingIsReported)
{
    presenter.mailAvailable = false;
    exportAndWait(QBExportMethodMail);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "Can't send email");
    EXPECT_TRUE(presenter.mails.empty());
    EXPECT_TRUE(delegate.outcomes.empty());
}

TEST_F(QBExportManagerTest, OpenInHandsOverAJPEGWithUprightMetadata)
{
    exportAndWait(QBExportMethodOpenIn);
    ASSERT_EQ(presenter.openIns.size(), 1u);
    const auto& shown = presenter.openIns[0];
    EXPECT_EQ(shown.file.filename(), "Sample.jpg");
    // Open-in hands over a JPEG with the public.jpeg type and metadata rewritten to orientation 1.
    EXPECT_EQ(shown.typeIdentifier, "public.jpeg");
    EXPECT_EQ(shown.rect.x, 10);
    EXPECT_EQ(metadataOfFile(shown.file)["{TIFF}"]["Orientation"], 1);
    EXPECT_EQ(delegate.outcomes, (std::vector<std::pair<unsigned long, bool>> {{QBExportMethodOpenIn, true}}));

    // Closed without a choice: nothing reported. No application at all: an alert.
    presenter.openInResult = QBOpenInResult::Dismissed;
    exportAndWait(QBExportMethodOpenIn);
    presenter.openInResult = QBOpenInResult::NoApplications;
    exportAndWait(QBExportMethodOpenIn);
    // Only the first, accepted open-in counts. Dismissed adds nothing, and NoApplications adds
    // only the alert.
    EXPECT_EQ(delegate.outcomes.size(), 1u);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "No Apps Available");
}

TEST_F(QBExportManagerTest, OpenInStillHandsOverAPlainJPEGWhenTheMetadataCannotBeWritten)
{
    QBLogCapture log;
    // More XMP than a JPEG segment can hold.
    const std::string packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\""
        + std::string(70000, 'a') + "\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    // Embedding this packet must fail. The export is expected to log that failure and still hand
    // over a 300 by 400 JPEG without metadata.
    delegate.metadata = nlohmann::json {{"{XMP}", {{"Packet", packet}}}};
    exportAndWait(QBExportMethodOpenIn);
    ASSERT_EQ(presenter.openIns.size(), 1u);
    EXPECT_EQ(cv::imread(presenter.openIns[0].file.string()).size(), cv::Size(300, 400));
    EXPECT_TRUE(log.contains(QBLogLevelError, "Image with metadata was not saved successfully"));
}

// The shorter side is raised to 612 and the aspect ratio kept. 306x400 doubles to 612x800. 612x500
// scales by 612/500, giving 749.088, so 749x612. 700x900 already meets 612 and is unchanged.
TEST_F(QBExportManagerTest, ThePhotoSharingAppGetsAPictureOfAtLeast612)
{
    struct Case {
        QBSize in, out;
    };
    for (const auto& c : {Case {{306, 400}, {612, 800}}, Case {{612, 500}, {749, 612}}, Case {{700, 900}, {700, 900}}}) {
        const QBSize size = QBExportManager::photoSharingSize(c.in);
        EXPECT_EQ(size.width, c.out.width);
        EXPECT_EQ(size.height, c.out.height);
    }

    presenter.photoSharingAppInstalled = true;
    delegate.pixels = gradientPicture(306, 400);
    exportAndWait(QBExportMethodInstagram);
    ASSERT_EQ(presenter.openIns.size(), 1u);
    const auto& shown = presenter.openIns[0];
    EXPECT_EQ(shown.file.filename(), "Sample.igo");
    EXPECT_EQ(shown.typeIdentifier, "com.instagram.exclusivegram");
    // The caption comes from the settings' Common.ShareText.
    EXPECT_EQ(shown.annotation["InstagramCaption"], "Made with Sample");
    auto bytes = QBAtomicFile::read(shown.file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(cv::imdecode(*bytes, cv::IMREAD_COLOR).size(), cv::Size(612, 800));
    // The picture goes without the photograph's metadata.
    EXPECT_FALSE(metadataOfFile(shown.file).contains("{GPS}"));
    // The enlargement runs between one will and one did memory bracket.
    EXPECT_EQ(delegate.brackets, (std::vector<std::string> {"will", "did"}));

    delegate.pixels = gradientPicture(700, 900);
    exportAndWait(QBExportMethodInstagram);
    // A 700 by 900 picture needs no enlargement, and the test expects no further brackets for it.
    EXPECT_EQ(delegate.brackets.size(), 2u);
}

// The chosen name's extension picks the format, and an uppercase JPEG extension counts too. A name
// without an extension gets .jpg. Every format keeps the camera metadata.
TEST_F(QBExportManagerTest, SaveAsWritesTheFormatTheNameAsksFor)
{
    struct Case {
        std::string chosen, written;
        bool png;
    };
    for (const auto& c : {Case {"portrait.png", "portrait.png", true}, Case {"portrait.JPEG", "portrait.JPEG", false},
             Case {"portrait", "portrait.jpg", false}}) {
        presenter.saveDestination = scratch() / c.chosen;
        manager.saveAs();
        ASSERT_TRUE(manager.waitUntilIdle());
        auto bytes = QBAtomicFile::read(scratch() / c.written);
        ASSERT_TRUE(bytes) << c.written;
        // A PNG file begins with one byte followed by the letters PNG, so bytes 1 to 3 identify
        // it.
        const bool isPNG = bytes->size() > 4 && (*bytes)[1] == 'P' && (*bytes)[2] == 'N' && (*bytes)[3] == 'G';
        EXPECT_EQ(isPNG, c.png) << c.written;
        EXPECT_EQ(cv::imdecode(*bytes, cv::IMREAD_COLOR).size(), cv::Size(300, 400));
        EXPECT_EQ(metadataOfFile(scratch() / c.written)["{TIFF}"]["Make"], "Vellora Test Camera") << c.written;
    }
    // The chooser is offered AppName with .jpg.
    EXPECT_EQ(presenter.suggestedNames.front(), "Sample.jpg");
    // Save As is no share: no outcome.
    EXPECT_TRUE(delegate.outcomes.empty());

    // Cancelled: nothing written, and the next export may start.
    presenter.saveDestination.reset();
    // The chooser answers synchronously, so the manager is already free right after a cancelled
    // saveAs.
    manager.saveAs();
    EXPECT_FALSE(manager.exportInProgress());
}

namespace {

// Puts the two pictures side by side, and notes what it was given and on which thread.
struct RecordingComposer : QBExportBeforeAfterComposer {
    // Copies of the inputs and of the result, kept for checks after the manager has dropped its
    // images.
    cv::Mat before, after, composed;
    double maximalDimension = 0;
    std::thread::id thread;

    // With fails set it returns an empty Mat, which the manager must report as a composition
    // failure. Otherwise it returns the two pictures side by side.
    cv::Mat beforeAfterImage(const cv::Mat& b, const cv::Mat& a, double maximalDimensionSize) override
    {
        before = b.clone();
        after = a.clone();
        maximalDimension = maximalDimensionSize;
        // The calling thread is recorded so the test can tell the manager's worker from its own
        // thread.
        thread = std::this_thread::get_id();
        if (fails)
            return {};
        cv::hconcat(before, after, composed);
        return composed;
    }
    bool fails = false;
};

// A photograph whose original and edited pictures differ.
struct RetouchedDelegate : RecordingDelegate {
    // Filled with a colour other than the edited pixels, so before and after can be told apart.
    cv::Mat originalPixels;
    std::shared_ptr<QBPlatformImage> originalImageForExportManager(QBExportManager&) override
    {
        return std::make_shared<QBPlatformImage>(originalPixels.clone(), QBImageAlphaLast);
    }
};

}  // namespace

class QBExportManagerBeforeAfterTest : public QBExportManagerTest {
protected:
    // The composer factory is registered under its class name before settings naming that class
    // are loaded. Every call returns the same shared composer, so the test can read what it
    // recorded. The environment from the base SetUp is still in place for the reload.
    void SetUp() override
    {
        QBExportManagerTest::SetUp();
        QBExportSettings::registerBeforeAfterComposerClass("RecordingComposer", [composer = composer] { return composer; });
        std::ofstream(resources / "QBExportSettings.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Common</key><dict><key>AppName</key><string>Sample</string></dict>
  <key>BeforeAfter</key><dict><key>ImageMaximalDimensionSize</key><real>700</real></dict>
  <key>BeforeAfterComposer</key><dict><key>ClassName</key><string>RecordingComposer</string></dict>
</dict></plist>)";
        ASSERT_TRUE(QBExportSettings::currentSettings()->loadSettings());
        // Solid fills in different first and third channels let each half of the saved composition
        // be identified.
        retouched.originalPixels = cv::Mat(400, 300, CV_8UC4, cv::Scalar(200, 40, 40, 255));
        retouched.pixels = cv::Mat(400, 300, CV_8UC4, cv::Scalar(40, 40, 200, 255));
        retouched.metadata = cameraMetadata();
    }

    std::shared_ptr<RecordingComposer> composer = std::make_shared<RecordingComposer>();
    RetouchedDelegate retouched;
    // A second manager, on the retouched delegate; the base fixture's manager plays no part in
    // these tests.
    QBExportManager beforeAfterManager {&retouched, &presenter};
};

TEST_F(QBExportManagerBeforeAfterTest, ComposesOnTheWorkerAndWritesTheComposition)
{
    presenter.saveDestination = scratch() / "both";
    beforeAfterManager.saveBeforeAfterAs();
    ASSERT_TRUE(beforeAfterManager.waitUntilIdle());

    EXPECT_EQ(presenter.suggestedNames, (std::vector<std::string> {"Sample before and after.jpg"}));
    // A non-default id shows the composer ran, and a different id shows it ran off the test's
    // thread.
    EXPECT_NE(composer->thread, std::thread::id());
    EXPECT_NE(composer->thread, std::this_thread::get_id());
    // 700 comes from the settings' BeforeAfter.ImageMaximalDimensionSize.
    EXPECT_EQ(composer->maximalDimension, 700);
    // Before is the original, after the edited picture.
    ASSERT_EQ(composer->before.size(), cv::Size(300, 400));
    EXPECT_EQ(composer->before.at<cv::Vec4b>(10, 10), cv::Vec4b(200, 40, 40, 255));
    EXPECT_EQ(composer->after.at<cv::Vec4b>(10, 10), cv::Vec4b(40, 40, 200, 255));

    // Without an extension the name gets ".jpg"; the file holds the composition.
    auto bytes = QBAtomicFile::read(scratch() / "both.jpg");
    ASSERT_TRUE(bytes);
    const cv::Mat saved = cv::imdecode(*bytes, cv::IMREAD_COLOR);
    ASSERT_EQ(saved.size(), composer->composed.size());
    // The composition is 600 wide, so column 100 lies in the before half and column 500 in the
    // after half. imdecode gives BGR, so index 2 holds the first RGBA channel.
    const cv::Vec3b left = saved.at<cv::Vec3b>(200, 100), right = saved.at<cv::Vec3b>(200, 500);  // BGR
    EXPECT_GT(left[2], 150);
    EXPECT_LT(left[0], 90);
    EXPECT_GT(right[0], 150);
    EXPECT_LT(right[2], 90);
    // A composition, not the camera's photograph: no camera, no position.
    const auto metadata = metadataOfFile(scratch() / "both.jpg");
    EXPECT_TRUE(metadata.is_null() || !metadata.contains("{GPS}")) << metadata.dump();
    ASSERT_EQ(presenter.notices.size(), 1u);
    EXPECT_NE(presenter.notices[0].find("both.jpg"), std::string::npos);
    EXPECT_EQ(presenter.activities, (std::vector<std::string> {"start Saving...", "stop"}));
    EXPECT_TRUE(retouched.outcomes.empty());
}

// A cancelled chooser leaves the composer uncalled (its thread id stays default) and starts no
// activity.
TEST_F(QBExportManagerBeforeAfterTest, ACancelledChooserWritesNothingAndComposesNothing)
{
    presenter.saveDestination.reset();
    beforeAfterManager.saveBeforeAfterAs();
    ASSERT_TRUE(beforeAfterManager.waitUntilIdle());
    EXPECT_EQ(presenter.suggestedNames.size(), 1u);
    EXPECT_EQ(composer->thread, std::thread::id());
    EXPECT_TRUE(presenter.activities.empty());
    EXPECT_TRUE(presenter.notices.empty() && presenter.alerts.empty());
    EXPECT_FALSE(beforeAfterManager.exportInProgress());
}

// Both failures must give the same Save As alert naming the file, with the composer's reason added
// only when composing failed. No file is left at the destination, and the activity still stops.
TEST_F(QBExportManagerBeforeAfterTest, FailuresGiveTheAlertOfSaveAs)
{
    struct Case {
        const char* what;
        std::filesystem::path destination;
        bool composerFails;
        const char* reason;
    };
    // A folder that is not there, and a composer that gives nothing.
    const Case cases[] = {
        {"unwritable", scratch() / "missing folder" / "both.png", false, nullptr},
        {"not composed", scratch() / "both.png", true, "the before and after picture could not be composed"},
    };
    for (const Case& c : cases) {
        presenter.alerts.clear();
        presenter.notices.clear();
        composer->fails = c.composerFails;
        presenter.saveDestination = c.destination;
        beforeAfterManager.saveBeforeAfterAs();
        ASSERT_TRUE(beforeAfterManager.waitUntilIdle()) << c.what;
        ASSERT_EQ(presenter.alerts.size(), 1u) << c.what;
        EXPECT_EQ(presenter.alerts[0].title, "Could Not Save") << c.what;
        // Only the start of the message is fixed; the system's reason for the unwritable folder
        // may follow in any wording.
        EXPECT_EQ(presenter.alerts[0].message.rfind("The picture could not be saved as “both.png”: ", 0), 0u)
            << presenter.alerts[0].message;
        if (c.reason) {
            EXPECT_NE(presenter.alerts[0].message.find(c.reason), std::string::npos) << presenter.alerts[0].message;
        }
        EXPECT_EQ(presenter.alerts[0].button, "OK");
        EXPECT_TRUE(presenter.notices.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.destination)) << c.what;
        EXPECT_EQ(presenter.activities.back(), "stop") << c.what;
    }

    // Settings naming no composer: no chooser that cannot end well.
    std::ofstream(resources / "QBExportSettings.plist") << "<plist version=\"1.0\"><dict/></plist>";
    ASSERT_TRUE(QBExportSettings::currentSettings()->loadSettings());
    QBLogCapture log;
    presenter.suggestedNames.clear();
    beforeAfterManager.saveBeforeAfterAs();
    // Without a composer class, the manager refuses before asking for a destination and logs an
    // error.
    EXPECT_TRUE(presenter.suggestedNames.empty());
    EXPECT_FALSE(beforeAfterManager.exportInProgress());
    EXPECT_TRUE(log.contains(QBLogLevelError, "no composer"));
}
