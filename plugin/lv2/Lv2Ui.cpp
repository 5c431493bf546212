// The LV2 plug-in's window: the editor inside the host's parent window, on
// the host's UI thread, telling the host the values and gestures it makes.
#include "HostControlFeed.h"
#include "Lv2Identity.h"
#include "Lv2MessageLoop.h"
#include "Lv2Plugin.h"

#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <optional>

namespace
{
    // The editor in a component of the host's parent window, sized to it: the
    // host hears each new size (the window's scale changes it).
    class Lv2Window : private juce::Component,
                      private juce::ComponentListener
    {
    public:
        Lv2Window (Lv2Plugin& pluginToShow, LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                   void* parent, const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature)
            : plugin (pluginToShow),
              resize (resizeFeature),
              editor (plugin.getProcessor().createEditorIfNeeded()),
              feed (
                  plugin.getProcessor(),
                  [writeFunction, controller] (std::uint32_t port, float value) {
                      writeFunction (controller, port, sizeof (float), 0, &value);
                  },
                  touchFeature != nullptr && touchFeature->touch != nullptr
                      ? HostControlFeed::Touch ([touchFeature] (std::uint32_t port, bool grabbed) {
                            touchFeature->touch (touchFeature->handle, port, grabbed);
                        })
                      : HostControlFeed::Touch(),
                  [this] (std::uint32_t port) -> std::optional<float> {
                      if (port < lv2_identity::firstParameterPort)
                          return std::nullopt;
                      return plugin.getControlPorts().hostValue (port - lv2_identity::firstParameterPort);
                  })
        {
            if (editor == nullptr)
                return;

            setOpaque (true);
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight());
            addToDesktop (0, parent);
            setVisible (true);
            editor->addComponentListener (this);
            askHostForSize();

            // Ports a project never set (one saved before they existed) learn
            // the plug-in's values now.
            feed.sendDifferences();
        }

        ~Lv2Window() override
        {
            if (editor != nullptr)
            {
                editor->removeComponentListener (this);
                plugin.getProcessor().editorBeingDeleted (editor.get());
            }
        }

        bool isShowing() const { return editor != nullptr; }
        void* handle() const { return getWindowHandle(); }

        // The host's size for the window; the page keeps its own.
        int hostResized (int width, int height)
        {
            setSize (juce::jmax (1, width), juce::jmax (1, height));
            return 0;
        }

    private:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                askHostForSize();
        }

        void askHostForSize()
        {
            setSize (editor->getWidth(), editor->getHeight());
            if (resize != nullptr && resize->ui_resize != nullptr)
                resize->ui_resize (resize->handle, editor->getWidth(), editor->getHeight());
        }

        Lv2Plugin& plugin;
        const LV2UI_Resize* const resize;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        HostControlFeed feed;
    };

    // The window and the host's thread as the message thread, in the order they
    // must go: the whole window, its X window included, and what it left
    // queued (the web view's deferred deletions, which change the process's X
    // error handler) while the host's thread still runs the message loop; only
    // then the hold, which hands the loop back to the plug-in's own thread.
    // That thread would otherwise run the window's timers (its repaints) while
    // the host's thread takes the X window down.
    class Lv2Ui
    {
    public:
        Lv2Ui (Lv2Plugin& plugin, LV2UI_Write_Function writeFunction, LV2UI_Controller controller, void* parent,
               const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature)
        {
            window.emplace (plugin, writeFunction, controller, parent, resizeFeature, touchFeature);
        }

        ~Lv2Ui()
        {
            window.reset();
            messageLoop.dispatchPending();
        }

        Lv2Window& getWindow() noexcept { return *window; }
        void idle() { messageLoop.dispatchPending(); }

    private:
        lv2_message_loop::WindowHold messageLoop; // first: the editor lives on the thread it makes the message thread
        std::optional<Lv2Window> window;
    };

    LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function writeFunction,
                              LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        auto* plugin = static_cast<Lv2Plugin*> (lv2_features_data (features, LV2_INSTANCE_ACCESS_URI));
        auto* parent = lv2_features_data (features, LV2_UI__parent);
        if (plugin == nullptr || parent == nullptr || writeFunction == nullptr || widget == nullptr)
            return nullptr;

        auto ui = std::make_unique<Lv2Ui> (*plugin, writeFunction, controller, parent,
                                           static_cast<const LV2UI_Resize*> (lv2_features_data (features, LV2_UI__resize)),
                                           static_cast<const LV2UI_Touch*> (lv2_features_data (features, LV2_UI__touch)));
        if (! ui->getWindow().isShowing())
            return nullptr;

        *widget = ui->getWindow().handle();
        return ui.release();
    }

    Lv2Ui& ui (LV2UI_Handle handle) { return *static_cast<Lv2Ui*> (handle); }

    const void* extensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle h) {
            ui (h).idle();
            return 0;
        } };
        static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle h, int width, int height) {
                                              return ui (h).getWindow().hostResized (width, height);
                                          } };
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idle;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resize;
        return nullptr;
    }

    const juce::String uiUri = lv2_identity::uiUri();

    const LV2UI_Descriptor descriptor {
        uiUri.toRawUTF8(),
        instantiate,
        [] (LV2UI_Handle h) { delete static_cast<Lv2Ui*> (h); },
        // The host's values reach the processor through the ports in the
        // plug-in's run; the window follows the processor.
        [] (LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
        extensionData,
    };
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
