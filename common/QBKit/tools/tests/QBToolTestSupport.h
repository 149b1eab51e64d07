/*
 * Declares the headless stage that the tool tests share. Every double writes into one Journal: the
 * chrome through the pointer SetUp gives it, and the module and SampleTool through references. A
 * test can therefore check the order of hooks across all of them. present() builds a tool, wires
 * in the chrome, editor and settings, puts the tool on the host and runs loading and appearing.
 */
#pragma once
// A headless stage for tools: an application delegate of its own (so the
// tests can send it to the background and back), a session with small
// solid-colour pictures, an off-screen canvas host, and recording doubles of
// the chrome, the editor and a module.
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/tools/QBUndoableFeatureViewController.h"
#include "common/QBKit/tools/QBViewControllerModule.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

using Journal = std::vector<std::string>;

// Stores each call from the tool in per-control maps keyed by control name, so tests can read back
// what the tool asked for.
struct RecordingChrome : QBToolChrome {
    Journal* journal = nullptr;
    std::map<std::string, bool> hidden;
    std::map<std::string, double> alpha;
    std::map<std::string, double> fadeDuration;
    std::map<std::string, bool> selected;
    std::map<std::string, bool> enabled;
    std::map<std::string, QBRect> frames;
    std::map<std::string, double> sliders;
    bool ignoresInput = false;
    // When set, the icons stay "in flight" until finishIconsOut().
    bool holdIconsOut = false;
    // The completion of animateToolIconsOut, parked while holdIconsOut is set.
    std::function<void()> pendingIconsOut;

    void setControlHidden(const std::string& name, bool value) override { hidden[name] = value; }
    void fadeControl(const std::string& name, double value, double duration) override
    {
        alpha[name] = value;
        fadeDuration[name] = duration;
    }
    void setControlSelected(const std::string& name, bool value) override { selected[name] = value; }
    void setControlEnabled(const std::string& name, bool value) override { enabled[name] = value; }
    std::optional<QBRect> controlFrame(const std::string& name) const override
    {
        const auto found = frames.find(name);
        return found == frames.end() ? std::nullopt : std::optional<QBRect>(found->second);
    }
    void setIgnoresUserInput(bool value) override { ignoresInput = value; }
    void animateToolIconsIn() override { note("chrome.iconsIn"); }
    // Without holdIconsOut, the completion runs at once, inside the tool's call.
    void animateToolIconsOut(std::function<void()> done) override
    {
        note("chrome.iconsOut");
        if (holdIconsOut)
            pendingIconsOut = std::move(done);
        else
            done();
    }
    // Names come out in the map's key order, which is sorted.
    std::vector<std::string> sliderNames() const override
    {
        std::vector<std::string> names;
        for (const auto& [name, value] : sliders)
            names.push_back(name);
        return names;
    }
    std::optional<double> sliderValue(const std::string& name) const override
    {
        const auto found = sliders.find(name);
        return found == sliders.end() ? std::nullopt : std::optional<double>(found->second);
    }
    void setSliderValue(const std::string& name, double value) override { sliders[name] = value; }
    // The help duration is ignored; only the file name is journaled.
    void showHelp(const std::string& file, double) override { note("chrome.showHelp " + file); }

    // The callback is moved out and the member cleared before it runs, so a completion that starts
    // another icon animation can park a new one.
    void finishIconsOut()
    {
        auto done = std::move(pendingIconsOut);
        pendingIconsOut = nullptr;
        if (done)
            done();
    }
    // A control counts as visible when not hidden and not faded out.
    bool visible(const std::string& name) const
    {
        const auto h = hidden.find(name);
        const auto a = alpha.find(name);
        // A control that was never hidden or faded counts as visible, and only an alpha of exactly
        // 0 counts as faded out.
        return !(h != hidden.end() && h->second) && !(a != alpha.end() && a->second == 0);
    }
    void note(const std::string& line)
    {
        // Notes made before SetUp sets journal are dropped.
        if (journal)
            journal->push_back(line);
    }
};

// Journals each lifecycle call the tool forwards to its modules, with a "module." prefix.
struct RecordingModule : QBViewControllerModule {
    Journal& journal;
    explicit RecordingModule(Journal& j) : journal(j) {}
    void viewDidLoad() override { journal.push_back("module.viewDidLoad"); }
    void viewWillAppear(bool) override { journal.push_back("module.viewWillAppear"); }
    void viewDidAppear(bool) override { journal.push_back("module.viewDidAppear"); }
    void viewWillDisappear(bool) override { journal.push_back("module.viewWillDisappear"); }
    void viewDidDisappear(bool) override { journal.push_back("module.viewDidDisappear"); }
    void qbViewWillSetup() override { journal.push_back("module.qbViewWillSetup"); }
    void qbViewDidSetup() override { journal.push_back("module.qbViewDidSetup"); }
    void teardownModule() override { journal.push_back("module.teardown"); }
};

// What the editor saw when a tool was handed back.
struct Dismissal {
    bool accepted = false;
    cv::Vec4b working;
    cv::Vec4b content;
};

// onDismiss, when set, runs after the dismissal is recorded, so a test can act on the tool from
// inside the delegate call.
struct RecordingEditor : QBFeatureViewControllerDelegate {
    std::vector<Dismissal> dismissals;
    std::function<void(QBFeatureViewController&)> onDismiss;
    void dismissQBFeatureViewController(QBFeatureViewController& controller, bool accepted) override;
};

// A feature and key pair that is missing reads as a null json value.
struct MapSettings : QBFeatureSettings {
    std::map<std::pair<std::string, std::string>, nlohmann::json> values;
    nlohmann::json settingsForFeature(const std::string& feature, const std::string& key) override
    {
        const auto found = values.find({feature, key});
        return found == values.end() ? nlohmann::json() : found->second;
    }
    void setSettings(const nlohmann::json& value, const std::string& feature, const std::string& key) override
    {
        values[{feature, key}] = value;
    }
};

// An undoable tool that fills its preview with a colour per "stroke" and
// journals every hook it is given.
class SampleTool : public QBUndoableFeatureViewController {
public:
    // The journal is held by reference, so it must outlive the tool.
    SampleTool(QBViewHost& host, Journal& journal) : QBUndoableFeatureViewController(host), journal_(journal) {}

    std::string name() const override { return "Sample"; }
    std::string helpFilename() const override { return "SampleHelp"; }
    // Undo and redo availability follows the stacks that paint and the undo and redo hooks fill.
    bool canUndo() const override { return !undoStack_.empty(); }
    bool canRedo() const override { return !redoStack_.empty(); }

    // One stroke: the whole preview becomes `colour`.
    void paint(const cv::Scalar& colour);
    // Set by qbBaseViewControllerAddModules during loading and null until then.
    std::shared_ptr<RecordingModule> module;

protected:
    void qbBaseViewControllerAddModules() override;
    void qbBaseViewControllerQBViewPreSetup(QBView&) override { note("base.preSetup"); }
    void qbBaseViewControllerQBViewPostSetup(QBView&) override { note("base.postSetup"); }
    void qbFeatureViewControllerBeforeViewDidLoad() override { note("feature.beforeViewDidLoad"); }
    void qbFeatureViewControllerAfterViewDidLoad() override { note("feature.afterViewDidLoad"); }
    void qbFeatureViewControllerBeforeViewWillAppear(bool) override { note("feature.beforeViewWillAppear"); }
    void qbFeatureViewControllerAfterViewDidAppear(bool) override { note("feature.afterViewDidAppear"); }
    void qbFeatureViewControllerAfterForward() override { note("feature.afterForward"); }
    void qbFeatureViewControllerAfterBackward() override { note("feature.afterBackward"); }
    void qbFeatureViewControllerDuringOngoingOperation(bool on) override
    {
        note(std::string("feature.ongoing ") + (on ? "yes" : "no"));
    }
    void qbFeatureViewControllerContentChanged(bool on) override
    {
        note(std::string("feature.contentChanged ") + (on ? "yes" : "no"));
    }
    void qbFeatureViewControllerComparePressed() override { note("feature.comparePressed"); }
    void qbFeatureViewControllerMovePressed() override { note("feature.movePressed"); }
    void qbUndoableFeatureViewControllerAfterViewDidLoad() override { note("undoable.afterViewDidLoad"); }
    void qbUndoableFeatureViewControllerAfterViewWillAppear(bool) override { note("undoable.afterViewWillAppear"); }
    void qbUndoableFeatureViewControllerBeforeUndo() override;
    void qbUndoableFeatureViewControllerBeforeRedo() override;
    void qbUndoableFeatureViewControllerAfterUpdateButtons() override { note("undoable.afterUpdateButtons"); }

    void note(const std::string& line) { journal_.push_back(line); }

private:
    Journal& journal_;
    // One picture per step; the last element is the next one restored.
    std::vector<cv::Mat> undoStack_;
    std::vector<cv::Mat> redoStack_;
};

// A second tool class (help is per class).
class OtherSampleTool : public SampleTool {
public:
    using SampleTool::SampleTool;
};

class QBToolTest : public QBGLTest {
protected:
    // Four-channel colours for the session pictures and the strokes.
    static inline const cv::Scalar kWorking {40, 90, 160, 255};
    static inline const cv::Scalar kOriginal {10, 10, 10, 255};
    static inline const cv::Scalar kRed {230, 20, 20, 255};
    static inline const cv::Scalar kGreen {20, 210, 40, 255};

    void SetUp() override;
    void TearDown() override;

    // A tool of class T on the canvas, loaded and appeared.
    template <typename T = SampleTool>
    std::unique_ptr<T> present()
    {
        // The chrome, delegate and settings are attached, and the host is given the view, before
        // loading, so every hook from loading on can reach them. Each call replaces the host's
        // view while earlier tools stay alive.
        auto tool = std::make_unique<T>(*host, journal);
        tool->setChrome(&chrome);
        tool->delegate = &editor;
        tool->featureSettings = &settings;
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        return tool;
    }
    // The colour in the middle of the last canvas frame.
    cv::Vec4b frameColour();
    static cv::Vec4b colourOf(const std::shared_ptr<QBTexture>& texture);
    static cv::Vec4b bytes(const cv::Scalar& colour);
    void leaveAndReturn();

    QBHeadlessApplication* application = nullptr;  // lives as long as the process
    std::shared_ptr<QBGlobalState> state;
    std::unique_ptr<QBOffscreenViewHost> host;
    Journal journal;
    RecordingChrome chrome;
    RecordingEditor editor;
    MapSettings settings;
    // A device scoped to one test, released at the end of TearDown.
    std::unique_ptr<QBScopedDevice> device;
};
