// The hosted plug-in's window, opened and closed the way a host does while its
// audio thread plays on: whatever editor the plug-in makes, in a real window
// on an X display (run under xvfb-run).
#include "HostSupport.h"
#include "ProcessTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

using namespace host_test;

namespace
{
    bool pumpUntil (const std::function<bool()>& condition, int limitMs)
    {
        for (int waited = 0; waited < limitMs; waited += 10)
        {
            if (condition())
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return condition();
    }

    // Windows below a window, as the X server has them: the plug-in's own view
    // is embedded there, whatever toolkit draws it.
    int windowsBelow (juce::Component& component)
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return 0;

        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return 0;

        int count = 0;
        std::function<void (::Window)> walk = [&] (::Window window) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
                return;
            for (unsigned int i = 0; i < numChildren; ++i)
            {
                ++count;
                walk (children[i]);
            }
            if (children != nullptr)
                XFree (children);
        };
        walk (reinterpret_cast<::Window> (peer->getNativeHandle()));
        XCloseDisplay (display);
        return count;
    }

    // The share of the editor's area on screen that is not the black the host
    // window paints under a plug-in's view: whether the plug-in drew its window.
    double drawnShare (juce::Component& editor)
    {
        const auto area = editor.getScreenBounds();
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr || area.isEmpty())
            return 0.0;

        int drawn = 0;
        if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned> (area.getWidth()),
                                     static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    drawn += (XGetPixel (image, x, y) & 0xffffff) != 0 ? 1 : 0;
            XDestroyImage (image);
        }
        XCloseDisplay (display);
        return drawn / static_cast<double> (area.getWidth() * area.getHeight());
    }

    std::vector<pid_t> childProcesses()
    {
        auto tree = web_test::processTree (getpid());
        tree.erase (tree.begin());
        std::erase_if (tree, [] (pid_t pid) { return ! web_test::isRunning (pid); });
        return tree;
    }

    // A host's plug-in window: a top-level window holding the editor.
    class HostWindow : public juce::DocumentWindow
    {
    public:
        explicit HostWindow (juce::AudioProcessorEditor& editor)
            : DocumentWindow ("Orvo Vuded", juce::Colours::darkgrey, DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            setContentNonOwned (&editor, true);
            setTopLeftPosition (40, 40);
            setVisible (true);
        }

        ~HostWindow() override { clearContentComponent(); }
    };
}

TEST (Vst3HostEditor, OpensAndClosesFiveTimesWhileAudioPlays)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    byName (*plugin, "Force 4OTF")->setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (48000.0, 512);

    const auto processesBefore = childProcesses();

    // Blocks come about every millisecond, as from a fast audio device.
    std::atomic<bool> finished { false };
    AudioThread audio (*plugin, 120.0, [&] (int) {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return ! finished.load();
    });

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("opening " + std::to_string (round + 1));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<HostWindow> (*editor);

        // The plug-in's view is embedded and sized, and the audio thread plays on
        // while the window opens and stays open.
        const auto blocksAtOpening = audio.blocksPlayed();
        EXPECT_TRUE (pumpUntil ([&] { return editor->isShowing() && windowsBelow (*window) > 0; }, 5000));
        EXPECT_GT (editor->getWidth(), 100);
        EXPECT_GT (editor->getHeight(), 100);
        EXPECT_TRUE (pumpUntil ([&] { return drawnShare (*editor) > 0.5; }, 10000)) << drawnShare (*editor);
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocksPlayed() > blocksAtOpening + 50; }, 5000));

        window.reset();
        const auto blocksAtClosing = audio.blocksPlayed();
        editor.reset(); // the host deletes the editor
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocksPlayed() > blocksAtClosing + 50; }, 5000));
    }

    finished = true;
    const auto& events = audio.join();
    EXPECT_EQ (audio.loudBlocks(), 0);
    EXPECT_EQ (audio.eventsAfterStop(), 0);
    const auto problems = checkPlayedNotes (events, 48000.0, 120.0, audio.endOfPlay(), true);
    EXPECT_TRUE (problems.empty()) << describe (problems);

    // Whatever the editors started (a web view's helper process) has ended.
    EXPECT_TRUE (pumpUntil ([&] { return childProcesses() == processesBefore; }, 5000));

    // The plug-in still answers on the message thread after the last window.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_GT (state.getSize(), 100u);
}
