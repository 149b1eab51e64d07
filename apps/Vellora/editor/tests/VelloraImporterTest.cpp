// The importer: the pixel budget and its questions, files measured by their
// header before decoding, one question at a time, results only while the
// importer lives; then, through the editor, what size a photograph ends up
// edited at and what a bad file leaves behind.
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/testing/QBTestPictures.h"
#include "apps/Vellora/editor/VelloraImporter.h"
#include "apps/Vellora/editor/VelloraPhotoFile.h"
#include "apps/Vellora/session/VelloraState.h"
#include "platform/storage/QBAtomicFile.h"

#include <sys/stat.h>
#include <algorithm>
#include <cmath>

namespace {

struct FitCase {
    QBSize size;
    double pixels;
    QBSize expected;
};

cv::Mat plainRGB(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(120, 90, 60));
    picture(cv::Rect(0, 0, width / 3, height)).setTo(cv::Scalar(200, 40, 40));
    return picture;
}

// A JPEG whose headers declare width x height, cut off a few bytes into its
// picture data.
std::vector<unsigned char> jpegDeclaring(int width, int height)
{
    auto bytes = QBTestPictures::jpeg(plainRGB(64, 64));
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = uchar(height >> 8);
            bytes[i + 6] = uchar(height & 0xFF);
            bytes[i + 7] = uchar(width >> 8);
            bytes[i + 8] = uchar(width & 0xFF);
        } else if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
            bytes.resize(std::min(bytes.size(), i + 40));
            break;
        }
    }
    return bytes;
}

}  // namespace

TEST(VelloraPixelBudgetTest, FitsToThePixelCountKeepingTheAspect)
{
    const FitCase cases[] = {
        {{4000, 3000}, 5000000, {2581, 1936}},  // s = sqrt(5 / 12)
        {{1000, 700}, 600000, {925, 648}},
        {{1000, 700}, 700000, {1000, 700}},  // exactly the count: unchanged
        {{640, 480}, 1e7, {640, 480}},
    };
    for (const auto& test : cases) {
        const QBSize fitted = VelloraImporter::imageMaximalSizeForSize(test.size, test.pixels);
        EXPECT_EQ(fitted.width, test.expected.width) << test.size.width << "x" << test.size.height;
        EXPECT_EQ(fitted.height, test.expected.height) << test.size.width << "x" << test.size.height;
        EXPECT_LE(fitted.width * fitted.height, test.pixels);
    }
}

// The importer alone, its alerts and photographs recorded.
class VelloraImporterTest : public QBFileTest {
protected:
    std::vector<VelloraAlert> alerts;
    std::vector<VelloraDecodedPhoto> decoded;
    std::unique_ptr<VelloraImporter> importer =
        std::make_unique<VelloraImporter>([this](const VelloraAlert& alert) { alerts.push_back(alert); });

    void SetUp() override
    {
        QBFileTest::SetUp();
        // Working budget 600 000, safe 800 000, possible 1 000 000 pixels.
        importer->setPixelBudget(VelloraPixelBudget {600000, 800000, 1000000});
    }
    std::function<void(VelloraDecodedPhoto)> record()
    {
        return [this](VelloraDecodedPhoto photo) { decoded.push_back(std::move(photo)); };
    }
    std::filesystem::path write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const auto path = scratch() / name;
        EXPECT_TRUE(QBAtomicFile::write(path, bytes));
        return path;
    }
    static bool waitFor(const std::function<bool()>& condition)
    {
        return QBMainThread::runUntil(condition, std::chrono::seconds(30));
    }
    // Lets whatever is still on its way arrive.
    static void settle() { QBMainThread::runUntil([] { return false; }, std::chrono::milliseconds(50)); }
    void answer(const std::string& button)
    {
        ASSERT_FALSE(alerts.empty());
        const auto& buttons = alerts.back().buttons;
        const auto found = std::find(buttons.begin(), buttons.end(), button);
        ASSERT_NE(found, buttons.end()) << "no button " << button;
        alerts.back().answer(int(found - buttons.begin()));
    }
};

TEST_F(VelloraImporterTest, AFileIsMeasuredByItsHeaderBeforeDecoding)
{
    // Declares 12 megapixels but holds almost nothing: the size question
    // comes from the header, before any decoding is tried.
    const auto path = write("huge.jpg", jpegDeclaring(4000, 3000));
    importer->importFile(path, record());
    ASSERT_TRUE(waitFor([this] { return !alerts.empty(); }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.back().title, "Very Large Image");
    EXPECT_TRUE(importer->inProgress());
    answer("Cancel");
    EXPECT_FALSE(importer->inProgress());
    settle();
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(VelloraImporterTest, OneQuestionAtATime)
{
    QBLogCapture log;
    const auto small = write("small.jpg", QBTestPictures::jpeg(plainRGB(1023, 512)));
    const auto other = write("other.jpg", QBTestPictures::jpeg(plainRGB(1024, 512)));
    importer->importFile(small, record());
    ASSERT_TRUE(waitFor([this] { return !alerts.empty(); }));
    EXPECT_EQ(alerts.back().title, "Small Image");
    EXPECT_TRUE(importer->questionOpen());

    // Neither a file nor a decoded pick is taken while the question is open.
    importer->importFile(other, record());
    importer->importPick({1200, 800}, [](QBSize) { ADD_FAILURE() << "a pick during an open question"; });
    settle();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(log.contains(QBLogLevelWarning, "while a question about another photograph is open"));

    answer("Load Anyway");
    EXPECT_FALSE(importer->questionOpen());
    ASSERT_TRUE(waitFor([this] { return !decoded.empty(); }));
    settle();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].file->path, small);
    EXPECT_TRUE(std::isnan(decoded[0].resizeTo.width) && std::isnan(decoded[0].resizeTo.height));
    EXPECT_EQ(VelloraUprightPixelSize(*decoded[0].image).width, 1023);
    // The import lasts until the photograph has been handed on.
    EXPECT_TRUE(importer->inProgress());
    importer->finishImport();
    EXPECT_FALSE(importer->inProgress());
}

TEST_F(VelloraImporterTest, NothingArrivesOnceTheImporterIsGone)
{
    const auto photo = write("photo.jpg", QBTestPictures::jpeg(plainRGB(400, 300)));
    const auto unreadable = write("notes.jpg", std::vector<unsigned char>(4000, 'x'));
    importer->importOwnFile(photo, record());
    importer->importOwnFile(unreadable, record());
    // Finishes the jobs handed in; their results go nowhere.
    importer.reset();
    settle();
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(alerts.empty());
}

// Through the editor: the size a photograph is edited at.
class VelloraImporterEditorTest : public VelloraEditorTest {
protected:
    // Working budget 600 000, safe 800 000, possible 1 000 000 pixels.
    void useSmallBudget(double possible = 1000000)
    {
        budget = {600000, 800000, possible};
        editor->setPixelBudget(budget);
    }
    QBSize editedSize() const
    {
        auto working = VelloraState::currentState()->workingTexture;
        return working ? QBSize {double(working->width()), double(working->height())} : QBSize {0, 0};
    }
    void pick(const std::filesystem::path& path, bool external)
    {
        if (external)
            editor->openExternalImage(path);
        else
            editor->pickImageFromFile(path);
        ASSERT_TRUE(waitFor([this] { return !editor->importInProgress() || !chrome.alerts.empty(); }));
    }
};

// Each row: picture, how it arrives, the question asked, the answer, the size edited at.
TEST_F(VelloraImporterEditorTest, PicksAndExternalFilesFollowTheBudgetAndItsQuestions)
{
    struct Case {
        int width, height;
        bool external;
        double possible;
        const char* question;  // "" for none
        const char* answer;
        QBSize edited;  // (0, 0): nothing loaded
    };
    const Case cases[] = {
        {1024, 512, false, 1000000, "", "", {1024, 512}},                  // exactly 524288: not small
        {1023, 512, false, 1000000, "Small Image", "Load Anyway", {1023, 512}},
        {1023, 512, true, 1000000, "Small Image", "Cancel", {0, 0}},
        // Fitted to the working budget (925 x 648 by the rule; the buffer
        // scales both sides by the longer side's factor, 0.925).
        {1000, 700, false, 1000000, "", "", {925, 647}},
        {1200, 800, true, 1000000, "Very Large Image", "Use Recommended Size", {948, 632}},
        {1200, 800, false, 1000000, "Very Large Image", "Use Maximum Size", {1200, 800}},
        {1200, 800, true, 800000, "", "", {948, 632}},                      // possible = safe: no question
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height) + (test.external ? " external" : " pick")
            + " " + test.answer);
        VelloraState::currentState()->reset();
        chrome.alerts.clear();
        useSmallBudget(test.possible);
        const auto path = writeJPEG("pick.jpg", plainRGB(test.width, test.height));
        pick(path, test.external);
        if (*test.question) {
            ASSERT_EQ(chrome.alerts.size(), 1u);
            EXPECT_EQ(chrome.alerts.back().title, test.question);
            chrome.answerAlert(test.answer);
        } else {
            EXPECT_TRUE(chrome.alerts.empty());
        }
        waitForImports();
        EXPECT_EQ(editedSize().width, test.edited.width);
        EXPECT_EQ(editedSize().height, test.edited.height);
        EXPECT_EQ(VelloraState::currentState()->loaded, test.edited.width > 0);
        if (test.edited.width > 0) {
            EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
            waitForHistory();
            EXPECT_EQ(editor->undoQueue()->nextIndex(), 1u);
            EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 1u);
        }
    }
}

TEST_F(VelloraImporterEditorTest, BadFilesExplainThemselvesAndLeaveTheEditedPhotographAlone)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto notAPicture = scratch() / "notes.jpg";
    ASSERT_TRUE(QBAtomicFile::write(notAPicture, std::vector<unsigned char>(4000, 'x')));
    const auto damaged = scratch() / "damaged.jpg";
    ASSERT_TRUE(QBAtomicFile::write(damaged, jpegDeclaring(800, 700)));
    const auto missing = scratch() / "missing.jpg";
    // Special files where a photograph belongs are refused at once, never waited on.
    const auto fifo = scratch() / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = scratch() / "folder.jpg";
    std::filesystem::create_directories(folder);
    for (const auto& [path, external] : {std::pair {notAPicture, true}, {damaged, false}, {missing, true}, {fifo, true},
             {folder, false}}) {
        SCOPED_TRACE(path.filename().string());
        chrome.alerts.clear();
        pick(path, external);
        waitForImports();
        ASSERT_EQ(chrome.alerts.size(), 1u);
        EXPECT_EQ(chrome.alerts.back().title, "Cannot Open Photo");
        EXPECT_FALSE(chrome.alerts.back().message.empty());
        auto state = VelloraState::currentState();
        ASSERT_TRUE(state->loaded);
        EXPECT_TRUE(state->changed);
        EXPECT_EQ(state->workingTexture->width(), 320);
        EXPECT_TRUE(near(pixel(state->workingTexture, 0.5, 0.5), bytes(kGreen)));
        EXPECT_EQ(editor->undoQueue()->nextIndex(), 2u);
    }
}

// Each row: the camera's picture, the size edited at (no questions are asked).
TEST_F(VelloraImporterEditorTest, CameraPhotographsNeverPassTheAbsoluteMaximum)
{
    useSmallBudget();
    struct Case {
        int width, height;
        QBSize edited;
    };
    const Case cases[] = {
        {400, 300, {400, 300}},      // its own size
        {1300, 800, {1274, 784}},    // 1 040 000 pixels: fitted to the possible maximum
    };
    for (const auto& test : cases) {
        VelloraCapturedPhoto photo;
        photo.bytes = QBTestPictures::jpeg(plainRGB(test.width, test.height));
        editor->loadImageFromCameraPicker(photo);
        waitForImports();
        waitForHistory();
        EXPECT_EQ(editedSize().width, test.edited.width);
        EXPECT_EQ(editedSize().height, test.edited.height);
        EXPECT_LE(editedSize().width * editedSize().height, budget.maxPossibleImageSizeInPixels);
        EXPECT_EQ(VelloraState::currentState()->originalImage->size(), photo.bytes.size());
    }
}
